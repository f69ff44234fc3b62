#pragma once
// A package's private copy of the identity that AcquireCredentialsHandleW was
// given (SEC_WINNT_AUTH_IDENTITY_W): the caller may wipe its own texts as soon
// as the call returns. The copies, and every encoding of them made here, are
// overwritten with zeros before their memory is released.

#include <memory>
#include <string_view>

#include "platform/dpapi/SecureBytes.h"
#include "platform/sspi/SspiTypes.h"

namespace platform::sspi {

using platform::dpapi::SecureBytes;

class PackageIdentity
{
public:
    // The copy, or null for an identity that is not of UTF-16 texts (flags
    // other than kSecWinntAuthIdentityUnicode) or that names a text pointer of
    // null with a non-zero length.
    static std::unique_ptr<PackageIdentity> copyOf(const SecWinntAuthIdentityW& identity);

    std::u16string_view user() const { return view(_user); }
    std::u16string_view domain() const { return view(_domain); }
    std::u16string_view password() const { return view(_password); }

private:
    PackageIdentity() = default;
    static std::u16string_view view(const SecureBytes& text);

    SecureBytes _user;
    SecureBytes _domain;
    SecureBytes _password;
};

// The text in UTF-16LE bytes, as NTLM hashes and sends it.
SecureBytes utf16LittleEndian(std::u16string_view text);

// The text in UTF-8; an unpaired surrogate becomes U+FFFD.
SecureBytes utf8(std::u16string_view text);

inline std::string_view asChars(const SecureBytes& bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace platform::sspi
