/* A host in C, built against the installed headers through pkg-config:
 * opens, claims and enables a receipt printer on the given address, prints
 * one line and closes. Exit status 0 when every call succeeded. */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include <uposdevice.h>

static volatile long lastStatus = 0;

static void onStatus(long status)
{
    lastStatus = status;
}

static void onOutputComplete(long outputId)
{
    (void)outputId;
}

static void onError(long resultCode, long extended, long locus, long* response)
{
    (void)resultCode;
    (void)extended;
    (void)locus;
    (void)response;
}

static int step(const char* what, long rc)
{
    printf("%s -> %ld\n", what, rc);
    return rc == 0;
}

int main(int argc, char** argv)
{
    wchar_t address[64];
    wchar_t keys[][40] = {L"Model", L"IOType", L"IOPort", L"EthIPAddr", L"OptionDefaultBitmapPrintTimes",
                          L"OptionDefaultRecLetterQuality", L"OptionDefaultCharacterSet", L"OptionDefaultCutFormat",
                          L"OptionDefaultBmpHalftoneProcMethod", L"OptionDefaultBmpHalftoneProcCtrs",
                          L"OptionDefaultBmpHalftoneProcBrt", L"OptionDefaultBmpHalftoneProcThreshold",
                          L"OptionDefaultCode128CodeSet", L"OptionNotEmpty", L"OptionRateOfTally", L"OptionLineWidth",
                          L"OptionRecLineChars", L"OptionRecLineSpacing", L"OptionAsyncBlockSize",
                          L"OptionLeftMargin", L"OptionRightMargin", L"OptionBarcodeWidth"};
    wchar_t values[][40] = {L"OLM-Orvel", L"Ethernet", L"1", L"", L"one bitmap pixel per printer dot", L"false",
                            L"437", L"cut according to UPOS Specification", L"1:BayerM3", L"0", L"0", L"128",
                            L"Code A", L"x", L"0", L"80", L"42", L"30", L"1", L"0", L"0", L"2"};
    enum { kPairs = sizeof keys / sizeof keys[0] };
    _XmlMap pairs[kPairs];
    wchar_t name[] = L"CHost";
    wchar_t text[] = L"Printed from C\n";
    int i, ok;

    if (argc != 2 || mbstowcs(address, argv[1], 63) == (size_t)-1) {
        fprintf(stderr, "usage: c_host ADDRESS\n");
        return 2;
    }
    address[63] = 0;
    wcscpy(values[3], address);
    for (i = 0; i < kPairs; ++i) {
        pairs[i].key = keys[i];
        pairs[i].value = values[i];
    }

    CSueWithCallback(onStatus);
    COceWithCallback(onOutputComplete);
    CEeWithCallback(onError);
    ok = step("COpen", COpen(name, pairs, kPairs));
    ok = ok && step("CClaimDevice", CClaimDevice(5000));
    if (ok) {
        CSetDeviceEnabled(1);
        ok = step("CSetDeviceEnabled", CGetResultCode());
    }
    ok = ok && step("CPrintNormal", CPrintNormal(2, text, (long)wcslen(text)));
    step("CClose", CClose());
    CReleaseResource();
    return ok ? 0 : 1;
}
