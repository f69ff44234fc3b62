#include "sockets/LinkSec/Stream/OpenSSL/DefaultNameChecker.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/LinkSec/Stream/OpenSSL/AsciiNames.h"

namespace linksec::stream::openssl {

QvResult DefaultNameChecker::check(std::string_view presentedName) const
{
    if (_suffix.empty() || presentedName.size() < _suffix.size() ||
        !equalsIgnoringAsciiCase(presentedName.substr(presentedName.size() - _suffix.size()), _suffix))
        return QvResult(QvSecurityError::eBadCertificate);
    return QvResult(QvError::eNoError);
}

QvResult DefaultNameChecker::checkAddress(std::span<const std::uint8_t>) const
{
    return QvResult(QvSecurityError::eBadCertificate);
}

} // namespace linksec::stream::openssl
