#include "Model2ST.h"

namespace {

const int kUS = 0x1F;

// The text's characters up to its first zero, one byte each.
void appendText(mutil::MByteBuffer& out, const std::wstring& text)
{
    for (wchar_t c : text) {
        if (c == L'\0')
            break;
        out.append(static_cast<int>(c));
    }
}

bool hasText(const std::wstring& text)
{
    return !text.empty() && text[0] != L'\0';
}

} // namespace

Model2ST::Model2ST()
    : settingsApplied(0),
      sentMode2ST(0),
      mode2ST(0),
      transactionEndMode(0),
      reserved2ST_0(0),
      paperMatchCheck(0),
      cutAtTransactionEnd(0),
      reserved2ST{},
      attrRequestA(0),
      attrRequestB(0),
      attrRequestC(0),
      messagesPending(0),
      attrStateC(0),
      attrStateB(0),
      attrStateA(0),
      lineEnded(-1),
      layout2ST{},
      imageNumber(-1),
      reserved2ST_1(0),
      macroNumber(0),
      option61(0),
      reserved2ST_2(0),
      option64(0)
{
}

Model2ST::~Model2ST()
{
    macroTexts.clear();
}

void Model2ST::getASBLength()
{
}

void Model2ST::setKioskDefaults()
{
    attrRequestA = attrRequestB = attrRequestC = -1;
    messagesPending = -1;
    attrStateC = attrStateB = attrStateA = -1;
    const int layout[5] = {3, 3, 0, 4, 4};
    for (int i = 0; i < 5; ++i)
        layout2ST[i] = layout[i];
    reserved2ST_1 = -1;
    macroNumber = 0;
    macroTexts.assign(MacroTextCount, std::wstring());
    selections.assign(SelectionCount, 0);
    reserved2ST_2 = -1;
}

int Model2ST::calMsgAttrValue(int code, int w1, int w2, int w3, int w4, int w5, int w6, int w7,
                              int w8)
{
    const long long total = static_cast<long long>(w1) + w2 + w3 + w4 + w5 + w6 + w7 + w8;
    if (code < 0 || code > total)
        return 0;
    const int weights[8] = {w1, w2, w3, w4, w5, w6, w7, w8};
    const int bits[8] = {0x20, 0x02, 0x80, 0x40, 0x01, 0x10, 0x08, 0x04};
    int r = code;
    int result = 0;
    bool w2Set = false;
    for (int i = 0; i < 8; ++i) {
        if (r < weights[i])
            continue;
        r -= weights[i];
        // The tens digit's low bit shares the printer's bit with the thousands.
        if (i == 4 && w2Set)
            continue;
        result |= bits[i];
        if (i == 1)
            w2Set = true;
    }
    return result;
}

void Model2ST::appendAttributes(mutil::MByteBuffer& out)
{
    if (attrRequestA < 0 && attrRequestB < 0 && attrRequestC < 0)
        return;
    int a = attrStateA;
    int b = attrStateB;
    int c = attrStateC;
    bool applied = true;
    if (attrRequestC == 1) {
        c = attrStateC = 1;
        attrRequestC = -1;
    } else if (attrRequestB == 1) {
        b = attrStateB = 1;
        attrRequestB = -1;
    } else if (attrRequestA == 1) {
        a = attrStateA = 1;
        attrRequestA = -1;
    } else if (attrRequestA == 0) {
        a = attrStateA = 0;
        attrRequestA = attrRequestB = attrRequestC = -1;
    } else if (attrRequestC == 0) {
        c = attrStateC = 0;
        attrRequestA = attrRequestB = attrRequestC = -1;
    } else if (attrRequestB == 0) {
        b = attrStateB = 0;
        attrRequestA = attrRequestB = attrRequestC = -1;
    } else {
        applied = false;
    }
    const int value = applied ? (4 * a + 2 * c + b) : 0;
    out.append(kUS);
    out.append(0x66);
    out.append(value);
}

void Model2ST::appendMessages(mutil::MByteBuffer& out)
{
    if (messagesPending != 1)
        return;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            const std::wstring& text = messageTexts.text[i][j];
            if (!hasText(text))
                continue;
            if (messageTexts.x[i] != messageAttrs.x[i] || messageTexts.y[j] != messageAttrs.y[j])
                continue;
            if (messageTexts.x[i] != 1 || messageTexts.y[j] != 1)
                continue;
            out.append(kUS);
            out.append(0x65);
            out.append(2 * i + j);
            out.append(calMsgAttrValue(messageAttrs.z[i][j], 4000, 1000, 400, 100, 40, 10, 4, 1));
            appendText(out, text);
            out.append(0);
        }
    }
    messagesPending = -1;
}

mutil::MBufClassRef<mutil::MByteBuffer> Model2ST::get2STPrintMode(int, mutil::MByteBuffer* out)
{
    mutil::MBufClassRef<mutil::MByteBuffer> result(new mutil::MByteBuffer());
    mutil::MByteBuffer& r = result.ref();

    if (sentMode2ST != mode2ST && mode2ST >= 0 && mode2ST <= 3) {
        r.append(kUS);
        r.append(0x60);
        r.append(mode2ST);
        sentMode2ST = mode2ST;
    }
    if (mode2ST < 1 || mode2ST > 3)
        return result;

    if (out) {
        for (std::size_t k = 0; k < macroTexts.size(); ++k) {
            if (macroTexts[k].empty())
                continue;
            out->append(kUS);
            out->append(0x6B);
            out->append(static_cast<int>(k));
            appendText(*out, macroTexts[k]);
            out->append(0);
            macroTexts[k].clear();
        }
    }

    for (std::size_t k = 1; k < selections.size(); ++k) {
        if (selections[k] == -1)
            continue;
        r.append(kUS);
        r.append(0x6A);
        r.append(static_cast<int>(k));
    }

    if (out) {
        if (option64 == 0 || option64 == 1) {
            out->append(kUS);
            out->append(0x64);
            out->append(option64);
            option64 = -1;
        }
        appendAttributes(*out);
        appendMessages(*out);
    }

    if (option61 == 0 || option61 == 1) {
        r.append(kUS);
        r.append(0x61);
        r.append(option61);
        option61 = -1;
    }
    return result;
}
