#pragma once

#include <exception>
#include <string>

#include "MClassBase.h"

namespace mutil {

// Base of the library's exceptions. Raised as heap pointers
// (throw new ...); the catcher disposes of the object exactly once, with a
// local MClassRef or with delete.
class MException : public std::exception, public MClassBase {
public:
    MException(const char* source, const char* type, const char* message, int line);
    MException(const char* source, const char* message, int line);
    MException(const MException&) = default;
    MException& operator=(const MException&) = default;
    ~MException() override;

    const char* what() const noexcept override;

    const std::string& GetMessage() const { return m_message; }
    const std::string& GetSource() const { return m_source; }
    int GetLine() const { return m_line; }
    std::wstring ToString() const;

protected:
    void Init(const char* source, const char* type, const char* message, int line);

    std::string m_source;
    std::string m_message;
    int m_line = 0;
    std::string m_text;
};

// Raises a new MAssertException (note: message before source).
[[noreturn]] void MThrowAssertion(const char* message, const char* source, int line);

} // namespace mutil

// The chief header gives the whole family.
#include "MCriticalException.h"
#include "MArgumentException.h"
#include "MAssertException.h"
