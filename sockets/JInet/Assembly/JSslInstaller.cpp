/*
 * Installs the TLS connector factory into a host once. It loads the embedded certificates and
 * builds a client-role TLS manager from their trusted text. It then registers a
 * JSslConnectorFactory over that manager under a display name. Each failure is wrapped, logged at
 * level 2 and returned as its code.
 */
#include "sockets/JInet/Assembly/JSslInstaller.h"

#include <string_view>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JSslConnectorFactory.h"
#include "sockets/JInet/Interface/IJInetServiceHost.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/LinkSec/Crypto/EmbeddedCertificateLoader.h"
#include "sockets/LinkSec/IConnection.h"
#include "sockets/LinkSec/Stream/OpenSSL/CBareConnMgr.h"

namespace sockets::jinet {

namespace {
constexpr int32 kSessionCacheOn = 1;
}

int32 JSslInstaller::install(IJInetServiceHost& host)
{
    // An already registered factory counts as success, so install can be called repeatedly.
    if (host.getService(JInetServiceId::eSslConnectorFactory)) {
        return QvError::eNoError;
    }

    comm::crypto::EmbeddedCertificateLoader loader;
    QvResult result = loader.loadDefault();
    if (result.failed()) {
        result = QvResult::errorReturned(result, QV_LOCATION);
        QvResult::logResult(2, result, QV_LOCATION);
        return result.getCode();
    }

    QvMemStore& trusted = loader.getTrustedCerts();
    // The view points into the loader's store, so it must only be used while loader is in scope.
    const std::string_view trustedText(reinterpret_cast<const char*>(trusted.getData()), trusted.getSize());
    std::shared_ptr<linksec::stream::openssl::CBareConnMgr> manager;
    // Passes an empty view as the second text, along with the loader's test flag and the
    // session-cache setting.
    result = linksec::stream::openssl::CBareConnMgr::createClientManager(
        linksec::IConnection::eRoleClient, std::string_view(), trustedText, loader.isTest(), kSessionCacheOn, manager);
    if (result.failed()) {
        result = QvResult::errorReturned(result, QV_LOCATION);
        QvResult::logResult(2, result, QV_LOCATION);
        return result.getCode();
    }

    const int32 code = installNamedService(host, std::make_shared<JSslConnectorFactory>(manager), u"SSL factory");
    // Any non-failing code from installNamedService is collapsed to eNoError.
    return qvFailed(code) ? code : QvError::eNoError;
}

} // namespace sockets::jinet
