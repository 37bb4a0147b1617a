#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a receipt printer makes of a command stream: the text lines it
// prints, each with the attributes it starts with, and the feeds and cuts
// in between. Commands it does not know are shown by their first byte.
class ReceiptView {
public:
    explicit ReceiptView(const std::vector<std::uint8_t>& bytes);

    const std::vector<std::string>& lines() const { return m_lines; }

    // Sixteen bytes a line, upper-case hex.
    static std::vector<std::string> hexDump(const std::vector<std::uint8_t>& bytes);

private:
    void endLine();
    std::string attributes() const;

    std::vector<std::string> m_lines;
    std::string m_text;
    std::string m_startAttributes;
    int m_mode = 0;       // ESC ! bits
    int m_underline = 0;  // ESC - n
};
