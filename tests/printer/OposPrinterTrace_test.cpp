// What the printer's frame and open write to the trace, read back from the
// file the logging module writes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "MPaths.h"
#include "OposPrinter.h"
#include "PrinterTestConfig.h"
#include "TempDir.h"

namespace {

// Opens printers with odd configuration values and searches the trace file for the lines they must
// leave. traced() adds the trace options, opens the service, runs the test's calls and reads the
// file after the printer is destroyed, so its shutdown line is there as well. No simulator is
// started: the open succeeds without a device, and a call that needs a claim answers 103. The
// conversion here widens character by character, which suits plain ASCII paths.
std::wstring wide(const std::string& s)
{
    return std::wstring(s.begin(), s.end());
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mutil::MPaths::set(mutil::MPaths::SystemFolder, dir.path() + "/");
        mutil::MPaths::set(mutil::MPaths::ManufacturersFile, dir.file("manufacturers.xml"));
    }
    void TearDown() override
    {
        // The semaphores are found by the directory, so they go while its path is in use. The
        // paths are shared by the whole process and are reset so that later tests do not inherit
        // this directory.
        upostest::removeClaimSemaphores(dir.path());
        mutil::MPaths::reset();
    }

    // Opens a printer that traces everything into dir/ptr-Printer_.log,
    // runs calls on it, destroys it and returns the trace.
    template <typename Calls>
    std::string traced(upostest::HostConfig c, Calls calls)
    {
        c.set(L"InstallPath_DLL", wide(std::string(UPOS_TEST_LIB_DIR) + "/"));
        c.set(L"TraceLevel", L"0");
        c.set(L"TraceDir", wide(dir.path()));
        c.set(L"TraceFile", L"ptr");
        {
            // The inner scope ends the printer's life before the file is read; the FinalRelease
            // line is written on the way out.
            OposPrinter p;
            std::wstring name = L"Traced";
            wchar_t cls[] = L"POSPrinter";
            __EventStruct events{nullptr, nullptr, nullptr};
            // Starts at -1, so a result the open never wrote cannot pass for success.
            long r = -1;
            p.OpenService(cls, &name[0], &events, &r, c.pairs(), c.count());
            // Runs even after a failed open; the test's own lambda judges r.
            calls(p, r);
        }
        return readFile(dir.file("ptr-Printer_.log"));
    }

    upostest::TempDir dir{"upos-ptr-trace"};
};

TEST_F(TraceTest, OpenAndFrameTexts)
{
    upostest::HostConfig c = upostest::receiptConfig(L"OLM-Orvel", L"127.0.0.105");
    // Switches are judged and reported by their first letter: "no" appears as n and "yes" as y.
    // Neither is accepted, so both options fall back to their defaults.
    c.set(L"FastSynch", L"no");
    // Read as hexadecimal, so the trace shows 0x20. The value is refused and the summary line then
    // shows an escape character of 0x00.
    c.set(L"EscChar", L"20");
    c.set(L"AsyncBlock", L"0");
    c.set(L"MarkFeed", L"yes");
    // The number is read up to the x and gives -5. That is below one character, so the default of
    // 42 replaces it, and the message shows -5 and not the text as configured.
    c.set(L"OptionRecLineChars", L"-5x");
    c.set(L"OptionDefaultCharacterSet", L"437x");
    c.set(L"OptionLineWidth", L"abc");
    c.set(L"OptionLeftMargin", L"12");
    // The second character is the letter O, so reading stops after the 1 and the trace reports
    // "set 1".
    c.set(L"OptionAsyncBlockSize", L"1O");
    const std::string t = traced(c, [](OposPrinter& p, long r) {
        EXPECT_EQ(r, 0);
        long result = -1;
        p.PageModePrint(1, &result);
        EXPECT_EQ(result, 103);
        p.DrawRuledLine(2, nullptr, 0, 0, 0, 0, &result);
        p.GetOpenResult(&result);
        p.SetResultCode(114, 201);
    });

    // Each text is searched for by itself, so their order in the file is not checked. A star
    // follows the method name on message lines, a dash on lines that give the result code.
    const char* expected[] = {
        "Printer.OpenService Model <OLM-Orvel>",
        "Printer.OpenService Invalid 'OptionLineWidth' value abc; set 58",
        "Printer.OpenService Invalid 'OptionLeftMargin' value 12; set 7",
        "Printer.OpenService Invalid 'OptionAsyncBlockSize' value 1O; set 1",
        "Printer.OpenService Invalid 'OptionRecLineChars' value -5; set default of 42",
        "Printer.OpenService Invalid 'OptionDefaultCharacterSet' value 437x; set 437",
        "Printer.OpenService Invalid 'FastSynch' value n; set default of True",
        "Printer.OpenService Invalid 'EscChar' value 0x20; disabled",
        "Printer.OpenService Invalid 'AsyncBlock' value 0; set default of 10",
        "Printer.OpenService Invalid 'MarkFeed' value y; set default of False",
        "Printer.OpenService Configuration values: FastSynch True, EscChar '' (0x00), AsyncBlock 10",
        "Printer.OpenService-JPOS_SUCCESS (0/0)",
        "Printer.PageModePrint*MException: [JPOS_E_NOTCLAIMED (103/0)] Not claimed",
        "Printer.PageModePrint-JPOS_E_NOTCLAIMED (103/0)",
        "Printer.DrawRuledLine*Method not supported",
        "Printer.GetOpenResult*0",
        "Printer.SetResultCode*MException: [JPOS_E_EXTENDED (114/201)]",
        "Printer.FinalRelease*Shutting down QALV Service Object",
    };
    for (const char* e : expected)
        EXPECT_NE(t.find(e), std::string::npos) << e << "\n" << t;
    // Values read as they stand leave no such line.
    EXPECT_EQ(t.find("Invalid 'OptionRightMargin'"), std::string::npos) << t;
    // This option is not set by the test, so silence is expected.
    EXPECT_EQ(t.find("Invalid 'OptionRecLineSpacing'"), std::string::npos) << t;
    // A line below one character is told once, with the value replaced.
    EXPECT_EQ(t.find("Invalid 'OptionRecLineChars' value -5x"), std::string::npos) << t;
}

TEST_F(TraceTest, KioskPresenterNumbers)
{
    upostest::HostConfig c = upostest::kioskConfig(L"WY-Vimba", L"127.0.0.105");
    c.set(L"OptionPresent", L"enable");
    // Reading stops at the unit: 12 is used, and the leftover letters are enough for a line in the
    // trace. The plain 5 below is read completely and must leave none.
    c.set(L"OptionPresentStartLength", L"12mm");
    c.set(L"OptionPresenterWaitTime", L"5");
    const std::string t = traced(c, [](OposPrinter&, long r) { EXPECT_EQ(r, 0); });
    EXPECT_NE(t.find("Printer.OpenService Invalid 'OptionPresentStartLength' value 12mm; set 12"), std::string::npos)
        << t;
    EXPECT_EQ(t.find("Invalid 'OptionPresenterWaitTime'"), std::string::npos) << t;
}

TEST_F(TraceTest, FailedOpenTexts)
{
    upostest::HostConfig c = upostest::receiptConfig(L"OLM-Lumo", L"127.0.0.105");
    // An unknown model fails the open with 104. The trace must hold both the exception's message
    // and the closing result line.
    const std::string t = traced(c, [](OposPrinter&, long r) { EXPECT_EQ(r, 104); });
    EXPECT_NE(t.find("Printer.OpenService*MException: [JPOS_E_NOSERVICE (104/0)] Model <OLM-Lumo> is invalid"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("Printer.OpenService-JPOS_E_NOSERVICE (104/0)"), std::string::npos) << t;
}

} // namespace
