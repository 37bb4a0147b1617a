// Barcode encoding, shared by every model.

#include <cstdio>
#include <string>

#include "MOposException.h"
#include "ModelInfo.h"
#include "SimpleRegex.h"

using mutil::MByteBuffer;
using mutil::MOposException;

namespace {

// The OPOS result code for an illegal parameter.
const int kIllegal = 106;

// Each row gives a character set with its smallest and largest repeat count; the null row ends the
// table.
const SimpleRegexElement s_PDF417[] = {{"`x00-`xFF", 1, 255}, {nullptr, 0, 0}};
const SimpleRegexElement s_Code93[] = {{"`x00-`x7F", 1, 255}, {nullptr, 0, 0}};
const SimpleRegexElement s_CodeABar[] = {{"A-D", 1, 1}, {"$+`-./:0-9", 1, 251}, {"A-D", 1, 1}, {nullptr, 0, 0}};
// 253 characters and the two asterisks make 255, the most that the count byte can announce.
const SimpleRegexElement s_Code39[] = {{"*", 1, 1}, {" $%+`-./0-9A-Z", 1, 253}, {"*", 1, 1}, {nullptr, 0, 0}};

// Code128 code-set ranges.
const int s_ARange[2] = {0x00, 0x5F};
const int s_BRange[2] = {0x20, 0x7F};
// In set C a byte is the value of a digit pair, 0 to 99, and not an ASCII digit.
const int s_CRange[2] = {0x00, 0x63};

// The GS k count byte is one byte: a longer text would leave the rest of
// the data to be read as printer commands.
const int kMaxBarcodeText = 255;

bool matches(const SimpleRegexElement* table, const std::string& s)
{
    SimpleRegex re(table);
    return re.Match(s.data(), static_cast<int>(s.size()));
}

bool matchesDigits(const std::string& s, int min, int max)
{
    // Built on each call because the limits vary; it has to outlive only the match made in the
    // next line.
    const SimpleRegexElement numElem[] = {{"0-9", min, max}, {nullptr, 0, 0}};
    return matches(numElem, s);
}

std::string toString(const MByteBuffer& b)
{
    const unsigned char* p = b.getConstBuffer();
    // A missing or empty buffer becomes an empty string. Otherwise the length is passed along, so
    // zero bytes inside the data are kept.
    if (!p || b.length() <= 0)
        return std::string();
    return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(b.length()));
}

void appendString(MByteBuffer* out, const std::string& s)
{
    if (!s.empty())
        out->append(reinterpret_cast<const unsigned char*>(s.data()), 0, static_cast<int>(s.size()));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// True for an empty string as well; processBarCode() refuses empty data before it asks.
bool allDigits(const std::string& s)
{
    for (char c : s)
        if (!isDigit(c))
            return false;
    return true;
}

// Code set C carries one value 0..99 per pair of digits.
void appendPacked(std::string& t, const std::string& digits, size_t start, size_t count)
{
    // "1234" becomes the two bytes 12 and 34. With an odd count the last digit is left out, and
    // the caller has to place it.
    for (size_t i = 0; i + 1 < count; i += 2)
        t += static_cast<char>((digits[start + i] - '0') * 10 + (digits[start + i + 1] - '0'));
}

// The m byte of GS k, or -1 for a symbology that cannot be printed. 110 and 123 are both Code128:
// for 110 the code sets are worked out here, while the data of 123 already carries them.
int typeByte(int symbology)
{
    switch (symbology) {
    case 101: return 0x41;
    case 102: return 0x42;
    case 103: return 0x44;
    case 104: return 0x43;
    case 106: return 0x46;
    case 107: return 0x47;
    case 108: return 0x45;
    case 109: return 0x48;
    case 110:
    case 123: return 0x49;
    case 201: return 0x4B;
    default: return -1;
    }
}

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Module width from the barcode width in dots; -1 outside 0..512.
int moduleWidth(int symbology, int dots)
{
    if (dots < 0 || dots > 512)
        return -1;
    switch (symbology) {
    case 101:
    case 104:
        // The limits lie one below multiples of the symbol's 95 modules, which selects the widest
        // module that still fits, but at least 2: 284 dots give 2, 285 to 379 give 3. The rows for
        // 102 and 103 follow the same pattern with 51 and 67 modules.
        return dots <= 284 ? 2 : dots <= 379 ? 3 : dots <= 474 ? 4 : 5;
    case 102:
        return dots <= 152 ? 2 : dots <= 203 ? 3 : dots <= 254 ? 4 : dots <= 305 ? 5 : 6;
    case 103:
        return dots <= 200 ? 2 : dots <= 267 ? 3 : dots <= 334 ? 4 : dots <= 401 ? 5 : 6;
    case 108:
        return 2;
    case 109:
        return dots <= 488 ? 2 : 3;
    default:
        return -1;
    }
}

void appendCmd(MByteBuffer* out, int c0, int c1, int c2)
{
    out->append(c0 & 0xFF);
    out->append(c1 & 0xFF);
    out->append(c2 & 0xFF);
}

} // namespace

// Alignment, text position, height and module width go out before the symbol because they apply to
// the barcode that follows them. The parameter called width here is the one declared as widthDots;
// the declared width is the unnamed one.
void ModelInfo::addBarCodeData(MByteBuffer* out, int symbology, int height, int, int alignment, int textPosition,
                               int width, const MByteBuffer& data) const
{
    int a;
    // Left, centre and right in OPOS numbering become 0, 1 and 2 of ESC a.
    switch (alignment) {
    case -1: a = 0; break;
    case -2: a = 1; break;
    case -3: a = 2; break;
    default: throw new MOposException(kIllegal, "Illegal 'alignment' parameter");
    }
    appendCmd(out, 0x1B, 0x61, a);

    int t;
    // None, above and below in OPOS numbering become 0, 1 and 2 of GS H.
    switch (textPosition) {
    case -11: t = 0; break;
    case -12: t = 1; break;
    case -13: t = 2; break;
    default: throw new MOposException(kIllegal, "Illegal 'textPosition' parameter");
    }
    appendCmd(out, 0x1D, 0x48, t);
    if (t != 0)
        appendCmd(out, 0x1D, 0x66, 0x01); // font B for the text

    // GS h takes one byte. Only the upper end is cut here, since the two branches below treat
    // small and negative heights differently.
    if (height > 255)
        height = 255;

    switch (symbology) {
    case 101:
    case 102:
    case 103:
    case 104:
    case 108:
    case 109:
    case 110: {
        if (height < 0)
            throw new MOposException(kIllegal, "Illegal 'height' parameter");
        appendCmd(out, 0x1D, 0x68, height);
        int n;
        // For 110 a nonzero barcodeWidth wins over the argument. Otherwise the argument is itself
        // the module width, held to 2..6, whereas the other symbologies of this group take it as
        // the width of the whole symbol.
        if (symbology == 110)
            n = barcodeWidth != 0 ? barcodeWidth.load() : clampInt(width, 2, 6);
        else
            n = moduleWidth(symbology, width);
        if (n < 0)
            throw new MOposException(kIllegal, "Illegal 'width' parameter");
        appendCmd(out, 0x1D, 0x77, n);
        break;
    }
    default:
        // Out-of-range sizes are adjusted here and not refused: height 5 becomes 10, width 9
        // becomes 6. An unknown symbology also passes through and is refused by processBarCode().
        appendCmd(out, 0x1D, 0x68, clampInt(height, 10, 255));
        appendCmd(out, 0x1D, 0x77, clampInt(width, 2, 6));
        break;
    }

    processBarCode(out, symbology, data);
    // Back to left alignment, so that text after a centred barcode is not centred too.
    appendCmd(out, 0x1B, 0x61, 0x00);
}

// Works on two copies: check is what the rules are tested on, send is what the printer gets.
// Nothing is appended to out until every test has passed, so refused data adds no part of a GS k
// command.
void ModelInfo::processBarCode(MByteBuffer* out, int symbology, const MByteBuffer& data) const
{
    const int m = typeByte(symbology);
    if (m < 0)
        throw new MOposException(kIllegal, "Unsupported 'symbology' %d", symbology);

    std::string check = toString(data);
    std::string send = check;
    bool checked = false;
    // Code128 data as the printer takes it; data it refuses throws.
    auto code128 = [this](const MByteBuffer& written) {
        // A local buffer, because processCode128Data() may have written some bytes before it finds
        // a bad one.
        MByteBuffer bytes;
        const std::string err = processCode128Data(&bytes, written);
        if (!err.empty())
            throw new MOposException(kIllegal, "Illegal data for Code128 Parsed: %s", err.c_str());
        return toString(bytes);
    };

    switch (symbology) {
    case 101:
        // The shorter length leaves the check digit to the printer; the same holds for 103 and
        // 104.
        checked = matchesDigits(check, 11, 12);
        break;
    case 102: {
        // A short code may come without its number system digit: "123456" becomes "0123456".
        if ((check.size() == 6 || check.size() == 7) && check[0] != '0')
            check.insert(check.begin(), '0');
        // The short form is expanded to the 11 digits of the full code, and the last digit tells
        // where the zeros belong. "0123451" becomes "01210000345", and "0123456" becomes
        // "01234500006".
        if (check.size() >= 7 && check[0] == '0' && matchesDigits(check, 7, 8)) {
            const std::string& d = check;
            std::string e = "0";
            const char d6 = d[6];
            if (d6 >= '0' && d6 <= '2')
                e += d.substr(1, 2) + d6 + "0000" + d.substr(3, 3);
            else if (d6 == '3')
                e += d.substr(1, 3) + "00000" + d.substr(4, 2);
            else if (d6 == '4')
                e += d.substr(1, 4) + "00000" + d.substr(5, 1);
            else
                e += d.substr(1, 5) + "0000" + d6;
            // The check digit is the same in both forms, so it is carried over unchanged.
            if (d.size() == 8)
                e += d[7];
            send = e;
            checked = true;
        } else {
            // Anything else has to be a full code already and is sent as it came.
            checked = matchesDigits(check, 11, 12);
            send = toString(data);
        }
        break;
    }
    case 103:
        checked = matchesDigits(check, 7, 8);
        break;
    case 104:
        checked = matchesDigits(check, 12, 13);
        break;
    case 106:
        // ITF encodes digits in pairs. An odd count is tested apart from the digits to give it a
        // message of its own.
        if (check.size() % 2 != 0)
            throw new MOposException(kIllegal, "ITF ('symbology' %d) requires even number of digits", symbology);
        checked = matchesDigits(check, 2, 254);
        break;
    case 107:
    case 108: {
        const bool codabar = symbology == 107;
        const char fill = codabar ? 'A' : '*';
        auto isStop = [codabar](char c) { return codabar ? (c >= 'A' && c <= 'D') : c == '*'; };
        // Kept because check grows below; the test for the closing character has to look at the
        // data as it was given. "1234" becomes "A1234A" for 107, and "*AB*" stays as it is for
        // 108.
        const std::string original = check;
        if (!original.empty()) {
            if (!isStop(original[0])) {
                check.insert(check.begin(), fill);
                send.insert(send.begin(), fill);
            }
            // A single character gets no closing one; the table, which asks for at least three
            // characters, decides on it.
            if (original.size() > 1 && !isStop(original[original.size() - 1])) {
                check += fill;
                send += fill;
            }
        }
        checked = matches(codabar ? s_CodeABar : s_Code39, check);
        break;
    }
    case 109:
        checked = matches(s_Code93, check);
        break;
    case 110: {
        // A brace introduces code-set sequences in Code128 data, so plain data must not contain
        // one.
        if (check.empty() || check.find('{') != std::string::npos)
            throw new MOposException(kIllegal, "Illegal data for symbology %d", symbology);
        std::string t;
        if (code128CodeSet == 'C') {
            // Checked as written first so the reason names the bad byte.
            MByteBuffer raw;
            raw.append(reinterpret_cast<const unsigned char*>("{C"), 0, 2);
            raw.append(data);
            code128(raw);
            // The check above passes any byte up to 0x63, the letter A for instance, so digits
            // need a test of their own. An odd count cannot be split into pairs.
            if (!allDigits(check) || check.size() % 2 != 0)
                throw new MOposException(kIllegal, "Illegal data for symbology %d", symbology);
            t = "{C";
            appendPacked(t, check, 0, check.size());
        } else {
            // Runs of two or more digits before another character are packed in set C, an odd last
            // digit and other characters go in set B. "A123B" becomes {B A, {C 12, {B 3 B. inB
            // tells whether set B is in force, because processCode128Data() refuses a change to
            // the set already active.
            bool inB = false;
            size_t runStart = 0;
            size_t runLen = 0;
            for (size_t i = 0; i < check.size(); ++i) {
                const char c = check[i];
                if (isDigit(c)) {
                    if (runLen == 0)
                        runStart = i;
                    ++runLen;
                    continue;
                }
                if (runLen > 0) {
                    if (runLen > 1) {
                        t += "{C";
                        appendPacked(t, check, runStart, runLen % 2 == 0 ? runLen : runLen - 1);
                        inB = false;
                    }
                    if (runLen % 2 != 0) {
                        if (!inB)
                            t += "{B";
                        t += check[runStart + runLen - 1];
                        inB = true;
                    }
                    runLen = 0;
                }
                if (!inB) {
                    t += "{B";
                    inB = true;
                }
                t += c;
            }
            // Digits at the end are not packed: an odd first digit goes in set B and the rest
            // follow as plain characters in set A. "AB123" becomes {BAB1{A23, and "1234" alone
            // becomes {A1234.
            if (runLen > 0) {
                size_t from = runStart;
                if (runLen % 2 != 0) {
                    if (!inB)
                        t += "{B";
                    t += check[runStart];
                    ++from;
                }
                if (runLen > 1) {
                    t += "{A";
                    t.append(check, from, runStart + runLen - from);
                }
            }
        }
        // The assembled text passes the same check as data written by the caller. Control
        // characters below 0x20 were placed in set B and are refused here.
        send = code128(MByteBuffer(reinterpret_cast<const unsigned char*>(t.data()), static_cast<int>(t.size())));
        checked = true;
        break;
    }
    case 123:
        send = code128(data);
        checked = true;
        break;
    case 201:
        checked = matches(s_PDF417, check);
        break;
    default:
        break;
    }

    // The length is tested on send, so added start and stop characters and code-set sequences
    // count towards the limit.
    if (!checked || send.size() > static_cast<size_t>(kMaxBarcodeText))
        throw new MOposException(kIllegal, "Illegal data for symbology %d", symbology);

    // With these type bytes GS k takes a count before the data, not a terminating zero, so the
    // data may contain zero bytes.
    appendCmd(out, 0x1D, 0x6B, m);
    out->append(static_cast<int>(send.size()));
    appendString(out, send);
}

// Walks through the data while tracking the active code set and a pending one-character shift. It
// stops at the first error, and positions in the messages count from 1. Sequences are copied to
// out before they are judged, so after an error out holds a partial result; a null out only
// checks.
std::string ModelInfo::processCode128Data(MByteBuffer* out, const MByteBuffer& data) const
{
    const int n = data.length();
    // The shortest valid data is a two-byte code-set sequence and one character.
    if (n < 3)
        return "Too little data";
    const unsigned char* p = data.getConstBuffer();
    if (p[0] != '{' || (p[1] != 'A' && p[1] != 'B' && p[1] != 'C'))
        return "Does not begin with Code Set characters";

    // Zero means no set yet. The test of the first two bytes makes sure that the loop sets it
    // before it reaches a data byte.
    char set = 0;
    char shift = 0;
    char buf[96];
    for (int i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        if (c == '{') {
            if (i + 1 >= n) {
                // No byte follows: never read past the data.
                std::snprintf(buf, sizeof buf, "Bad special character { at %d; in CodeSet %c", i + 1,
                              set ? set : '?');
                return buf;
            }
            const unsigned char s = p[i + 1];
            if (out) {
                out->append(c);
                out->append(s);
            }
            bool refused;
            switch (s) {
            case 'A':
            case 'B':
            case 'C':
                refused = set == static_cast<char>(s);
                if (!refused)
                    set = static_cast<char>(s);
                break;
            case 'S':
                // Shift exists only between sets A and B and covers one byte: in {A{Sa the "a" is
                // tested against set B, and the next byte against A again.
                refused = set == 'C';
                if (!refused)
                    shift = set == 'A' ? 'B' : 'A';
                break;
            // FNC1 is allowed in every set, FNC2 to FNC4 only in A and B.
            case '1':
                refused = false;
                break;
            case '2':
            case '3':
            case '4':
                refused = set == 'C';
                break;
            // A doubled brace stands for the character itself, 0x7B, which only set B contains.
            case '{':
                refused = set != 'B';
                break;
            default:
                refused = true;
                break;
            }
            if (refused) {
                std::snprintf(buf, sizeof buf, "Bad special character {%c at %d; in CodeSet %c", s, i + 2,
                              set ? set : '?');
                return buf;
            }
            // Steps over the second byte of the sequence; the loop's own increment takes the
            // first.
            ++i;
            continue;
        }
        const char active = shift ? shift : set;
        shift = 0;
        const int* range = active == 'A' ? s_ARange : active == 'B' ? s_BRange : s_CRange;
        if (c < range[0] || c > range[1]) {
            std::snprintf(buf, sizeof buf, "Character 0x%X at %d invalid; in CodeSet %c", c, i + 1, set);
            return buf;
        }
        if (out)
            out->append(c);
    }
    return std::string();
}

