/*
 * Provides sockets to one target address. connectAsync builds a JSimpleConnectBinder from the
 * provider's configuration, authentication provider and spec provider, then starts it. connect
 * runs the same path blocking, through the base class's private scheduler.
 */
#include "sockets/JInet/Connect/JSimpleSocketProvider.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/JSimpleConnectBinder.h"
#include "sockets/JInet/Interface/JInetConfig.h"

namespace sockets::jinet {

JSimpleSocketProvider::JSimpleSocketProvider(const QvString& name, bool verbose, bool noSsl,
                                             std::shared_ptr<JAddress> target)
    : JSocketProviderBase(name, verbose), _target(std::move(target)), _noSsl(noSsl)
{
}

JSimpleSocketProvider::~JSimpleSocketProvider() = default;

int32 JSimpleSocketProvider::connect(uint32 limitMs, std::shared_ptr<jscheduler::JSocket>& socket,
                                     const std::atomic<bool>* cancelFlag)
{
    // Filled by connectBlocking but not returned: connect reports only the code and the socket.
    int32 connectedIndex = -1;
    return connectBlocking(
        [&](jscheduler::IScheduler& scheduler, std::shared_ptr<ISocketConnectListener> listener,
            std::shared_ptr<ISocketConnector>& canceller) {
            return connectAsync(scheduler, limitMs, std::move(listener), canceller);
        },
        cancelFlag, socket, connectedIndex);
}

int32 JSimpleSocketProvider::connectAsync(jscheduler::IScheduler& scheduler, uint32 limitMs,
                                          std::shared_ptr<ISocketConnectListener> listener,
                                          std::shared_ptr<ISocketConnector>& canceller)
{
    // Both the configuration and the spec provider must be set beforehand. Without either, no
    // binder is made and the caller gets eNotInitialized.
    if (!getConfig() || !getSpecProvider()) return QvError::eNotInitialized;
    const auto binder = std::make_shared<JSimpleConnectBinder>(getConfig()->createTcpSocketCreator(false));
    configureBinder(*binder);
    binder->setNoSsl(_noSsl);
    binder->setListener(std::move(listener));
    binder->setAddress(_target);
    // The binder is handed out as canceller before acquire, so the caller holds a way to cancel it
    // even if an outcome arrives during acquire.
    canceller = binder;
    binder->acquire(scheduler, limitMs);
    return QvError::eNoError;
}

} // namespace sockets::jinet
