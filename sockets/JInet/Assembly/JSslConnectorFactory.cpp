/*
 * Builds TLS connector stages. The constructor keeps a shared client manager. createConnector asks
 * that manager for a connection to the given server id and host name, then has the global service
 * factory wrap the connection in a connector stage.
 */
#include "sockets/JInet/Assembly/JSslConnectorFactory.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JInetServiceFactory.h"
#include "sockets/JInet/Interface/IJInetServiceFactory.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/LinkSec/Stream/IBareConnMgr.h"

namespace sockets::jinet {

JSslConnectorFactory::JSslConnectorFactory(std::shared_ptr<linksec::stream::IBareConnMgr> manager)
    : _manager(std::move(manager))
{
}

int32 JSslConnectorFactory::getServiceId() const
{
    return JInetServiceId::eSslConnectorFactory;
}

QvResult JSslConnectorFactory::createConnector(const QvMemBlock& serverId, const QvString& hostName,
                                               std::shared_ptr<JConnectorStageBase>& stage)
{
    // Clears the out pointer first, so every early return leaves it empty.
    stage.reset();
    if (!_manager) {
        return QvResult::errorReturned(QvError::eNotInitialized, QV_LOCATION);
    }
    std::shared_ptr<linksec::IConnection> connection;
    const QvResult created = _manager->createConnection(serverId, hostName, connection);
    if (created.failed()) {
        return QvResult::errorReturned(created, QV_LOCATION);
    }
    const QvResult wrapped = JInetServiceFactory::get()->createSslConnectorStage(connection, stage);
    // A factory call that reports success but leaves the stage empty still counts as failure. It
    // is reported as eNoMemory, so callers can rely on the result alone.
    if (wrapped.failed() || !stage) {
        stage.reset();
        return wrapped.failed() ? QvResult::errorReturned(wrapped, QV_LOCATION)
                                : QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

} // namespace sockets::jinet
