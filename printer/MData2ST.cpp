// Decoders of single kiosk "ESC [2ST;" commands into the model's kiosk
// extension. Each reads fixed positions of the command (offset 0 is the
// ESC). Positions, numbers and indexes come from print data: a command too
// short for its fields, or an index outside the extension's storage,
// changes nothing.
#include "MData.h"

#include <string>

#include "DPMODE_ESC_2_3_X_Y_Z.h"
#include "DPMODE_ESC_2_4_X_Y_TEXT.h"
#include "MString.h"
#include "Model2ST.h"
#include "ModelInfo.h"

using mutil::MByteBuffer;

namespace {

// Characters [start, end) of the command; empty when start is past it.
std::wstring field(const MByteBuffer& command, int start, int end)
{
    std::wstring s;
    const int n = command.length();
    if (end > n)
        end = n;
    for (int i = start; i < end; ++i)
        s.push_back(static_cast<wchar_t>(command.get(i)));
    return s;
}

std::wstring rest(const MByteBuffer& command, int start)
{
    return field(command, start, command.length());
}

// A number field; -1 when it is absent or not a number.
int number(const std::wstring& s)
{
    int v = -1;
    if (s.empty() || !mutil::MConvert(s, v, 0))
        return -1;
    return v;
}

// Column flag x[0..2] and row flag y[0..1] of a message position: 1 and 2
// pick their own column, anything else the first; 2 picks the second row.
template <typename Record>
void setPositionFlags(Record& r, int x, int y)
{
    r.x[(x == 1 || x == 2) ? x : 0] = 1;
    r.y[y == 2 ? 1 : 0] = 1;
}

bool isPosition(int x, int y)
{
    return x >= 0 && x <= 2 && (y == 1 || y == 2);
}

// Message n's text, or with an empty text its flag. The current message
// follows a text.
void setMessage(Model2ST& kiosk, int n, const std::wstring& text)
{
    if (n < 0)
        return;
    const size_t index = static_cast<size_t>(n);
    if (!text.empty()) {
        if (index >= kiosk.macroTexts.size())
            return;
        kiosk.macroNumber = n;
        kiosk.macroText = text;
        kiosk.macroTexts[index] = text;
    } else if (index < kiosk.selections.size()) {
        kiosk.selections[index] = 1;
    }
}

} // namespace

Model2ST* MData::kioskExtension()
{
    model2ST = dynamic_cast<Model2ST*>(model);
    return model2ST;
}

void MData::handleESC2ST_2_3_x_y_z(MByteBuffer command)
{
    Model2ST* kiosk = kioskExtension();
    if (!kiosk || command.length() < 13)
        return;
    const int x = number(field(command, 10, 11));
    const int y = number(field(command, 12, 13));
    DPMODE_ESC_2_3_X_Y_Z& attrs = kiosk->messageAttrs;
    setPositionFlags(attrs, x, y);
    if (!isPosition(x, y))
        return;
    // The attribute code runs to the command's two closing characters.
    const int end = command.length() - 2;
    if (end <= 14)
        return;
    const int z = number(field(command, 14, end));
    if (z >= 0)
        attrs.z[x][y - 1] = z;
}

void MData::handleESC2ST_2_4_x_y_text(MByteBuffer command)
{
    Model2ST* kiosk = kioskExtension();
    if (!kiosk || command.length() < 13)
        return;
    const int x = number(field(command, 10, 11));
    const int y = number(field(command, 12, 13));
    DPMODE_ESC_2_4_X_Y_TEXT& texts = kiosk->messageTexts;
    setPositionFlags(texts, x, y);
    if (!isPosition(x, y))
        return;
    std::wstring text = rest(command, 15);
    // The record keeps every text at its fixed length, zero padded.
    text.resize(DPMODE_ESC_2_4_X_Y_TEXT::TextLength, L'\0');
    texts.text[x][y - 1] = text;
}

void MData::handleESC2ST_4_n_text(MByteBuffer command)
{
    Model2ST* kiosk = kioskExtension();
    if (!kiosk || command.length() < 9)
        return;
    setMessage(*kiosk, number(field(command, 8, 9)), rest(command, 11));
}

void MData::handleESC2ST_4_n_text_10_50(MByteBuffer command)
{
    Model2ST* kiosk = kioskExtension();
    if (!kiosk || command.length() < 10)
        return;
    setMessage(*kiosk, number(field(command, 8, 10)), rest(command, 12));
}

void MData::handleESC2ST_3_n_filename(MByteBuffer command)
{
    Model2ST* kiosk = kioskExtension();
    if (!kiosk || command.length() < 9)
        return;
    const int digits = command.length() == 12 ? 2 : 1;
    const int n = number(field(command, 8, 8 + digits));
    if (n < 0)
        return;
    kiosk->imageNumber = n;
    // The name is only a wish: the image operations read configured files only.
    if (n == 0)
        kiosk->imageFile = rest(command, 11);
}
