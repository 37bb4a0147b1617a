/*
 * Parses a printer command stream in a single pass, made in the constructor, and turns it into
 * display lines. Printable bytes gather in a pending text line, while mode and underline commands
 * change the state that later text picks up. A line feed, or a feed or cut with text pending,
 * closes that line through endLine, which frames it and adds the attributes noted at its first
 * visible character.
 */
#include "ReceiptView.h"

#include <cstdio>

namespace {

// Parameter bytes after ESC x, GS x and DLE x; -1 for commands whose length
// depends on their content.
int escLength(std::uint8_t c)
{
    switch (c) {
    case '@':
        return 0;
    case 'c':
        return 2;
    case 'W':
        return 8;
    case 's':
        return 7;
    case 'p':
        return 3;
    case '$':
        return 2;
    default:
        return 1;
    }
}

int gsLength(std::uint8_t c)
{
    switch (c) {
    case 'P':
    case '$':
        return 2;
    case 0x99:
        return 6;
    default:
        return 1;
    }
}

} // namespace

ReceiptView::ReceiptView(const std::vector<std::uint8_t>& b)
{
    const size_t n = b.size();
    size_t i = 0;
    // Offsets count from the command's first byte. A parameter beyond the end reads as 0, so a
    // truncated command causes no out-of-range access.
    auto arg = [&](size_t k) -> int { return i + k < n ? b[i + k] : 0; };
    while (i < n) {
        const std::uint8_t c = b[i];
        if (c == 0x0A) {
            // An empty pending line is still added here, so blank lines show up; feeds and cuts
            // below close a line only when it holds text.
            endLine();
            ++i;
        } else if (c == 0x0D) {
            ++i;
        } else if (c == 0x1B && i + 1 < n) {
            const std::uint8_t op = b[i + 1];
            if (op == '!') {
                m_mode = arg(2);
                // ESC ! sets the underline along with the other attributes.
                if (!(m_mode & 0x80))
                    m_underline = 0;
            }
            else if (op == '-')
                m_underline = arg(2);
            else if (op == 'd' || op == 'J') {
                if (!m_text.empty())
                    endLine();
                char text[48];
                std::snprintf(text, sizeof text, "   ~~ feed %d %s ~~", arg(2), op == 'd' ? "lines" : "dots");
                if (arg(2) > 0)
                    m_lines.push_back(text);
            }
            // May step past the end on a truncated command; the loop condition then stops the
            // parse. ESC W, for example, advances 2 + 8 = 10 bytes.
            i += 2 + escLength(op);
        } else if (c == 0x1D && i + 1 < n) {
            const std::uint8_t op = b[i + 1];
            if (op == 'V') {
                if (!m_text.empty())
                    endLine();
                m_lines.push_back(arg(2) == 0 ? "   ----- full cut -----" : "   ----- partial cut -----");
            }
            if (op == 'k') {
                // GS k m: m below 65 ends with NUL, else a length byte.
                const int m = arg(2);
                size_t end = i + 3;
                // With 1D 6B 49 03 41 42 43, m is 73 and the length byte 3, so end becomes i + 3 +
                // 1 + 3 = i + 7. In the other form the scan steps over the NUL.
                if (m < 65) {
                    while (end < n && b[end] != 0)
                        ++end;
                    ++end;
                } else {
                    end += 1 + arg(3);
                }
                m_lines.push_back("   [barcode]");
                i = end;
                continue;
            }
            i += 2 + gsLength(op);
        } else if (c == 0x10 && i + 1 < n) {
            i += 3;
        } else if (c >= 0x20 && c < 0x7F) {
            // Leading spaces don't fix the attributes. The test must come before the push, while
            // the text is still empty or all spaces.
            if (c != ' ' && m_text.find_first_not_of(' ') == std::string::npos)
                m_startAttributes = attributes();
            m_text.push_back(static_cast<char>(c));
            ++i;
        } else {
            // Skips one byte, including an ESC, GS or DLE that ends the stream, so the loop moves
            // on.
            ++i;
        }
    }
    if (!m_text.empty())
        endLine();
}

std::string ReceiptView::attributes() const
{
    std::string a;
    auto add = [&a](const char* what) {
        if (!a.empty())
            a += ", ";
        a += what;
    };
    if (m_mode & 0x08)
        add("bold");
    // Both bits must be tested first, since either single-bit test would also match 0x30.
    if ((m_mode & 0x30) == 0x30)
        add("double size");
    else if (m_mode & 0x10)
        add("double height");
    else if (m_mode & 0x20)
        add("double width");
    if ((m_mode & 0x80) || m_underline)
        add("underlined");
    return a;
}

void ReceiptView::endLine()
{
    std::string line = "  |" + m_text;
    // Pads so the closing bar lands in column 49; text over 45 characters isn't cut but pushes the
    // bar right.
    if (line.size() < 48)
        line.append(48 - line.size(), ' ');
    line += "|";
    if (!m_startAttributes.empty() && !m_text.empty())
        line += "  " + m_startAttributes;
    m_lines.push_back(line);
    m_text.clear();
    m_startAttributes.clear();
}

std::vector<std::string> ReceiptView::hexDump(const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < bytes.size(); i += 16) {
        // A full row takes 9 + 16 * 3 = 57 characters while the offset fits six digits.
        char line[96];
        int len = std::snprintf(line, sizeof line, "  %06zx ", i);
        for (size_t k = i; k < i + 16 && k < bytes.size(); ++k)
            len += std::snprintf(line + len, sizeof line - len, " %02X", bytes[k]);
        out.push_back(line);
    }
    return out;
}
