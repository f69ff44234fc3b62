#pragma once
// The base of the socket stages: a stage that gets its socket from a socket
// connect manager (connecting it, or handing over one already connected) and
// then performs its own protocol step on it (onSocketReady). Reports withdraw
// the socket from the scheduler's socket monitor before they reach the host, so
// the next stage finds it unwatched.
//
// Held by std::shared_ptr: the connect manager hears it through a weak reference.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Connect/ISocketConnectManager.h"
#include "sockets/JInet/Connect/ISocketConnectManagerListener.h"
#include "sockets/JScheduler/Stages/JStageBase.h"
#include "sockets/JScheduler/Stages/JStageKind.h"

namespace sockets::jscheduler {
class JSocket;
}

namespace sockets::jinet {

class JConnectorStageBase : public jscheduler::JStageBase,
                            public jscheduler::ISocketConnectManagerListener,
                            public std::enable_shared_from_this<JConnectorStageBase>
{
public:
    explicit JConnectorStageBase(JStageKind kind) : _kind(kind) {}

    // Keeps the manager and tells it this stage's kind.
    void setConnectManager(std::shared_ptr<jscheduler::ISocketConnectManager> manager);

    // Reports progress, keeps the scheduler and starts the connect manager; the
    // stage fails with eNotInitialized (2007) when it has none.
    void start(jscheduler::IScheduler& scheduler) override;
    // Before the socket arrived: cancels the connect manager. Afterwards the
    // concrete stage cancels its own work (override and call this too).
    void cancel() override;

    void reportComplete() override;
    void reportFailure(const QvResult& result) override;
    void reportTimeout() override;

    // Keeps the socket, then onSocketReady.
    void onConnected(std::shared_ptr<jscheduler::JSocket> socket) override;
    // reportFailure with the manager's result.
    void onConnectFailed(const QvResult& result) override;

    JStageKind getStageKind() const { return _kind; }
    // Empty until the manager delivered it.
    const std::shared_ptr<jscheduler::JSocket>& getSocket() const { return _socket; }
    // Lets go of the delivered socket (the manager keeps its own reference).
    void releaseSocket() { _socket.reset(); }

protected:
    // The concrete stage's protocol step on the delivered socket; it ends with
    // exactly one of reportComplete, reportFailure or reportTimeout.
    virtual void onSocketReady() = 0;

    const std::shared_ptr<jscheduler::ISocketConnectManager>& getConnectManager() const { return _connectManager; }
    // Null before start.
    jscheduler::IScheduler* getScheduler() const { return _scheduler; }
    // Takes the socket off the scheduler's socket monitor, if one is held.
    void withdrawSocket();

private:

    std::shared_ptr<jscheduler::ISocketConnectManager> _connectManager;
    std::shared_ptr<jscheduler::JSocket> _socket;
    jscheduler::IScheduler* _scheduler = nullptr;
    JStageKind _kind;
};

} // namespace sockets::jinet
