#pragma once
// Owns the one socket of a connection plan: the first connect stage creates and
// connects it (to the address its address source chooses), every later stage of the
// plan gets the same socket. States: idle -> resolving (address source started) ->
// connecting (socket created, registered for write and error readiness) -> connected
// (later starts deliver the socket at once) -> idle again by close or cancel.
//
// Failures reach the listener: eIncomplete (2013) "Failed to obtain target address"
// around the address source's failure; eNullPointer (2002) "Socket creation failed";
// eConnectError (4002) "Socket connect failed, code=<WinSock code>" around a refused
// connect call, or "Connect failed, code=<WinSock code>" with the socket's pending
// error once readiness ends the connect. A failed socket stays until the next close,
// cancel or connect stage.
//
// Held by std::shared_ptr (the address source and the socket monitor reach it through
// it); used on the thread of the scheduler it is started on.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Connect/IAddressTarget.h"
#include "sockets/JInet/Connect/ISocketConnectManager.h"
#include "sockets/JScheduler/ISocketEvent.h"

namespace sockets::jscheduler {
class IJSocketCreator;
class JSocketAddress;
}

namespace sockets::jinet {

class JSocketConnectManager final : public jscheduler::ISocketConnectManager,
                                    public IAddressTarget,
                                    public jscheduler::ISocketEvent,
                                    public std::enable_shared_from_this<JSocketConnectManager>
{
public:
    explicit JSocketConnectManager(std::shared_ptr<jscheduler::IJSocketCreator> creator = nullptr);
    ~JSocketConnectManager() override;
    JSocketConnectManager(const JSocketConnectManager&) = delete;
    JSocketConnectManager& operator=(const JSocketConnectManager&) = delete;

    // --- ISocketConnectManager
    void setAddressSource(std::shared_ptr<IAddressSource> source, uint16 port) override;
    void addKindBits(uint32 bits) override { _kinds |= bits; }
    // Connected: onConnected at once. Otherwise any socket left from a failed connect
    // is closed and the address source is started; without one the listener hears
    // eNotInitialized (2007) "No address source".
    void start(jscheduler::IScheduler& scheduler,
               std::weak_ptr<jscheduler::ISocketConnectManagerListener> listener) override;
    void close() override;
    void cancel() override;

    // --- IAddressTarget: connects to the chosen address.
    void ipv4Address(jscheduler::Ipv4Address address) override;
    void ipv6Address(const jscheduler::Ipv6Address& address) override;
    void addressFailed(const QvResult& result) override;

    // --- ISocketEvent: the end of a connect in progress.
    void onSocketEvent(const std::shared_ptr<jscheduler::JSocket>& socket, uint32 readiness) override;

    // The creator of the sockets (TCP or UDP, from the library configuration).
    void setSocketCreator(std::shared_ptr<jscheduler::IJSocketCreator> creator) { _socketCreator = std::move(creator); }
    const std::shared_ptr<jscheduler::JSocket>& getSocket() const { return _socket; }
    // The stage kinds of the plan, which the sockets it creates carry.
    uint32 getKinds() const { return _kinds; }

private:
    void _connect(const jscheduler::JSocketAddress& address);
    // End the pending start: the socket leaves the socket monitor, the listener hears once.
    void _deliver();
    void _fail(const QvResult& result);
    void _withdrawSocket();
    std::shared_ptr<jscheduler::ISocketConnectManagerListener> _takeListener();

    uint32 _kinds = 0;
    std::shared_ptr<IAddressSource> _addressSource;
    uint16 _port = 0;
    std::shared_ptr<jscheduler::IJSocketCreator> _socketCreator;
    std::shared_ptr<jscheduler::JSocket> _socket;
    bool _connected = false;
    bool _monitored = false;
    // The pending start; null scheduler when none is pending.
    jscheduler::IScheduler* _scheduler = nullptr;
    bool _pending = false;
    std::weak_ptr<jscheduler::ISocketConnectManagerListener> _listener;
};

} // namespace sockets::jinet
