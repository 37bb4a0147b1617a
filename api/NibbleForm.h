#pragma once

#include <vector>

#include "JPOSSOFrame.h"
#include "MException.h"
#include "MOposBaseSO.h"

// The exports that hand the host's bytes to a service give them in the
// nibble form (binaryConversion) and have the service read them so.

// BinaryConversion forced to the nibble form while it lives; the host's
// setting comes back whatever happens.
template <class Service>
class NibbleForm {
public:
    explicit NibbleForm(Service* service) : m_service(service)
    {
        m_service->GetPropertyNumber(mutil::MOposBaseSO::PIDX_BinaryConversion, &m_saved);
        if (m_saved != 1)
            m_service->SetPropertyNumber(mutil::MOposBaseSO::PIDX_BinaryConversion, 1);
    }
    ~NibbleForm()
    {
        try {
            m_service->SetPropertyNumber(mutil::MOposBaseSO::PIDX_BinaryConversion, m_saved);
        } catch (mutil::MException* e) {
            delete e;
        } catch (...) {
        }
    }
    NibbleForm(const NibbleForm&) = delete;
    NibbleForm& operator=(const NibbleForm&) = delete;

private:
    Service* m_service;
    long m_saved = 0;
};

// count host bytes in the nibble form, in room for charsPerByte characters a
// byte; the rest stays zero, which also ends the text.
inline std::vector<wchar_t> nibbleText(const char* bytes, long count, long charsPerByte)
{
    std::vector<wchar_t> text(static_cast<size_t>(count) * static_cast<size_t>(charsPerByte) + 1, L'\0');
    binaryConversion(bytes, static_cast<int>(count), text.data(), static_cast<int>(text.size()));
    return text;
}
