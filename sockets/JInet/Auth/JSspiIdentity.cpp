/*
 * Copies the three texts into strings this object owns and builds the identity from them. The
 * destructor zeroes each copy before the strings free their memory.
 */
#include "sockets/JInet/Auth/JSspiIdentity.h"

#include "runtime/Shared/Strings/QvSecureZero.h"

namespace sockets::jinet {

namespace {

std::u16string copyOf(const QvString& text)
{
    // A text with no buffer becomes an empty string.
    return std::u16string(text.getText() ? text.getText() : u"", text.getLength());
}

void wipe(std::u16string& text)
{
    secureZero(text.data(), text.size() * sizeof(char16_t));
}

} // namespace

JSspiIdentity::JSspiIdentity(const QvString& domain, const QvString& user, const QvString& password)
    : _domain(copyOf(domain)), _user(copyOf(user)), _password(copyOf(password)),
      _identity(platform::sspi::authIdentityOf(_user, _domain, _password))
{
}

JSspiIdentity::~JSspiIdentity()
{
    wipe(_domain);
    wipe(_user);
    wipe(_password);
}

} // namespace sockets::jinet
