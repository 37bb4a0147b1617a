#include "MException.h"

#include "CWString.h"

namespace mutil {

MException::MException(const char* source, const char* type, const char* message, int line)
{
    Init(source, type, message, line);
}

MException::MException(const char* source, const char* message, int line)
{
    Init(source, nullptr, message, line);
}

MException::~MException() = default;

void MException::Init(const char* source, const char* type, const char* message, int line)
{
    m_source = source ? source : ":Unknown:";
    m_message.clear();
    if (type) {
        m_message = type;
        m_message += ": ";
    }
    m_message += message ? message : "Exception";
    m_line = line;
    // "[%s(%d)] %s", built without a format so that no text can be cut.
    m_text = "[" + m_source + "(" + std::to_string(m_line) + ")] " + m_message;
}

const char* MException::what() const noexcept
{
    return m_text.c_str();
}

std::wstring MException::ToString() const
{
    _CW cw(m_text.c_str(), static_cast<int>(m_text.size()));
    return std::wstring(cw.GetStrWide(), cw.GetCharsWide());
}

void MThrowAssertion(const char* message, const char* source, int line)
{
    throw new MAssertException(source, message, line);
}

} // namespace mutil
