/*
 * Sets up one linksec connection manager from the certificate loader and settings, then builds
 * each connection's crypto handle. A handle is built by creating a bare connection, wrapping it in
 * a stream, wrapping that in a CryptoHandle and initialising it. init must succeed before
 * createHandle can work.
 */
#include "comm/io/crypto/ssl/CryptoFactory.h"

#include <string_view>

#include "comm/io/crypto/CryptoHandle.h"
#include "comm/collect/NoThrowMake.h"
#include "comm/logging/Log.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/NewCrypto/QvRng.h"
#include "sockets/LinkSec/Stream/CConn.h"
#include "sockets/LinkSec/Stream/OpenSSL/CBareConnMgr.h"

namespace comm::io::crypto::ssl {

namespace {

using linksec::stream::openssl::CBareConnMgr;

// A view over the block's bytes without a copy, valid only while the block lives. It carries no
// terminating zero.
std::string_view textOf(const QvMemBlock& block)
{
    return {reinterpret_cast<const char*>(block.getData()), block.getSize()};
}

// The manager's session id context: one random byte.
QvResult sessionIdContext(QvMemStore& out)
{
    std::shared_ptr<QvRng> random;
    QvResult made = QvRng::create(random);
    if (made.failed()) return made;
    QvMemWriter writer(out);
    // The writer appends the single random byte to out.
    return random->getBytes(1, writer);
}

} // namespace

CryptoFactory::CryptoFactory(CryptoParams params) : _params(std::move(params)) {}

CryptoFactory::~CryptoFactory() = default;

int32 CryptoFactory::init()
{
    // init runs once: a second call, after the manager exists, fails its precondition.
    if (!_params.config || !_params.stats || !_params.loader || _manager) return QvError::ePreconditionFailed;
    // Only variant 0 is handled here.
    if (_params.mode.variant != 0) return QvError::eBadProtocol;
    QvMemStore context;
    QvResult created = sessionIdContext(context);
    if (created.succeeded()) {
        comm::crypto::ICertificateLoader& loader = *_params.loader;
        const bool testMode = loader.isTest();
        const std::string_view trusted = textOf(loader.getTrustedCerts());
        const std::string_view identity = textOf(loader.getIdentity());
        // The reconnect setting is passed as the manager's session-cache argument.
        const int32 sessionCache = _params.config->enableReconnect;
        // A server gets a server manager. A client with an identity gets a manager that can
        // present it, and a client without one gets a client-only manager.
        if (_params.mode.isServer()) {
            created = CBareConnMgr::createServerManager(textOf(context), trusted, identity, testMode, sessionCache,
                                                        _manager);
        } else if (!identity.empty()) {
            created = CBareConnMgr::createManager(linksec::IConnection::eRoleClient, textOf(context), trusted, identity,
                                                  testMode, sessionCache, _manager);
        } else {
            created = CBareConnMgr::createClientManager(linksec::IConnection::eRoleClient, textOf(context), trusted,
                                                        testMode, sessionCache, _manager);
        }
    }
    if (created.failed()) {
        // A failed init leaves no manager, so createHandle keeps failing its precondition.
        _manager.reset();
        logging::logResult(created, 3, _tag, u"init: failed to create a connection manager");
        return created.getCode();
    }
    return QvError::eNoError;
}

int32 CryptoFactory::createHandle(const QvMemBlock& serverId, const QvString& expectedName,
                                  std::shared_ptr<ICryptoHandle>& out)
{
    out.reset();
    if (!_manager) return QvError::ePreconditionFailed;
    std::shared_ptr<linksec::IConnection> bare;
    // The manager makes the connection for this server id and expected certificate name.
    const QvResult connected = _manager->createConnection(serverId, expectedName, bare);
    if (connected.failed()) {
        logging::logResult(connected, 3, _tag, u"createHandle: failed to create a bare connection");
        return connected.getCode();
    }
    const auto stream = collect::makeSharedNoThrow<linksec::stream::CConn>();
    if (!stream) return QvError::eNoMemory;
    const QvResult initialized = stream->init(bare);
    if (initialized.failed()) {
        logging::logResult(initialized, 3, _tag, u"createHandle: linksec connection init failed");
        return initialized.getCode();
    }
    // The handle takes the factory's mode and the stream.
    const auto handle = collect::makeSharedNoThrow<CryptoHandle>(_params.mode, stream);
    if (!handle) return QvError::eNoMemory;
    out = handle;
    const int32 code = handle->init();
    // Any result that is not a failure is reported as success.
    return qvFailed(code) ? code : QvError::eNoError;
}

} // namespace comm::io::crypto::ssl
