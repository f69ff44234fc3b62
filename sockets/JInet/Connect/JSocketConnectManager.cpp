/*
 * Connects a plan's single socket. start asks the address source for the target, which calls back
 * ipv4Address, ipv6Address or addressFailed. _connect creates the socket and begins a connect that
 * does not wait, registering for write and error readiness while it runs; onSocketEvent then reads
 * the pending error to decide. _deliver and _fail both withdraw the socket from monitoring and
 * take the listener, clearing _pending, so each start reports at most once and late callbacks are
 * ignored.
 */
#include "sockets/JInet/Connect/JSocketConnectManager.h"

#include "platform/net/WinSockLastError.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Connect/IAddressSource.h"
#include "sockets/JScheduler/IJSocketCreator.h"
#include "sockets/JScheduler/JSocket.h"
#include "sockets/JScheduler/JSocketAddress.h"

namespace sockets::jinet {

using jscheduler::ISocketConnectManagerListener;
using jscheduler::ISocketEvent;
using jscheduler::JSocket;
using jscheduler::JSocketAddress;

namespace {

// JSocket::connect's wait that never polls: the connect starts and answers eTimeout
// (in progress), so every outcome, a refusal the kernel already knows included, comes
// through readiness and the socket's pending error.
constexpr int32 kStartWithoutWaiting = -2;

// Readable is not asked for: only the end of the connect matters here.
constexpr uint32 kConnectInterest = ISocketEvent::kWritable | ISocketEvent::kError;

// Puts a WinSock code into the text: for example, code 10061 gives "Connect failed, code=10061"
// under eConnectError.
QvResult connectFailure(int32 winSockCode, const char* file, int32 line, const char* function)
{
    QvString text;
    text.format(u"Connect failed, code=%d", winSockCode);
    return QvResult::makeError(QvNetworkError::eConnectError, text.getText(), file, line, function);
}

} // namespace

JSocketConnectManager::JSocketConnectManager(std::shared_ptr<jscheduler::IJSocketCreator> creator)
    : _socketCreator(std::move(creator))
{
}

JSocketConnectManager::~JSocketConnectManager()
{
    // Stops any resolution still under way, so no address arrives for this manager.
    if (_addressSource) _addressSource->cancel();
}

void JSocketConnectManager::setAddressSource(std::shared_ptr<IAddressSource> source, uint16 port)
{
    // A source replaced while resolving is cancelled; setting the same source again leaves it
    // running.
    if (_addressSource && _addressSource != source) _addressSource->cancel();
    _addressSource = std::move(source);
    _port = port;
}

void JSocketConnectManager::start(jscheduler::IScheduler& scheduler,
                                  std::weak_ptr<ISocketConnectManagerListener> listener)
{
    // A socket that an earlier stage already connected is handed out again without a new connect.
    // The listener is not stored and _pending is not touched.
    if (_socket && _connected) {
        if (const std::shared_ptr<ISocketConnectManagerListener> receiver = listener.lock())
            receiver->onConnected(_socket);
        return;
    }
    // Any socket left from a failed or unfinished connect is closed before the new attempt.
    close();
    _scheduler = &scheduler;
    _listener = std::move(listener);
    // Set before the source starts: the source may answer at once, and _connect drops any address
    // unless a start is pending.
    _pending = true;
    if (!_addressSource) {
        _fail(QvResult::makeError(QvError::eNotInitialized, u"No address source", QV_LOCATION));
        return;
    }
    // A local reference: the source may answer, and the listener drop this manager, at once.
    const std::shared_ptr<IAddressSource> source = _addressSource;
    source->start(scheduler, weak_from_this());
}

void JSocketConnectManager::close()
{
    if (!_socket) return;
    // Monitoring is withdrawn while _socket is still set, since _withdrawSocket works on the
    // member.
    _withdrawSocket();
    const std::shared_ptr<JSocket> socket = std::move(_socket);
    _socket.reset();
    _connected = false;
    socket->close();
}

void JSocketConnectManager::cancel()
{
    // Unlike close, cancel also stops the source and drops the listener, so a pending start ends
    // without any report.
    if (_addressSource) _addressSource->cancel();
    _pending = false;
    _listener.reset();
    close();
}

void JSocketConnectManager::ipv4Address(jscheduler::Ipv4Address address)
{
    JSocketAddress socketAddress;
    // The port is the one given with the address source.
    socketAddress.setIpv4(address, _port);
    _connect(socketAddress);
}

void JSocketConnectManager::ipv6Address(const jscheduler::Ipv6Address& address)
{
    JSocketAddress socketAddress;
    socketAddress.setIpv6(address, _port);
    _connect(socketAddress);
}

void JSocketConnectManager::addressFailed(const QvResult& result)
{
    _fail(QvResult::translateErrorWithText(result, QvError::eIncomplete, u"Failed to obtain target address",
                                           QV_LOCATION));
}

void JSocketConnectManager::_connect(const JSocketAddress& address)
{
    // Drops addresses that arrive after an outcome or a cancel.
    if (!_pending) return;
    close();
    std::shared_ptr<JSocket> socket = _socketCreator ? _socketCreator->createSocket(address.getFamily()) : nullptr;
    if (!socket) {
        _fail(QvResult::makeError(QvError::eNullPointer, u"Socket creation failed", QV_LOCATION));
        return;
    }
    // Stored before connecting, so that close can find the socket and onSocketEvent can match
    // events against it.
    _socket = socket;
    socket->addKindBits(_kinds);

    const QvResult connected = socket->connect(address, kStartWithoutWaiting);
    // A connect that finishes at once is delivered without any monitoring.
    if (connected.getCode() == QvError::eNoError) {
        _deliver();
        return;
    }
    if (connected.getCode() == QvError::eTimeout) {
        // The monitor gets this manager as its event receiver through shared_from_this, which
        // requires the manager to be owned by a shared_ptr.
        const QvResult registered = socket->monitor(*_scheduler, kConnectInterest, shared_from_this());
        if (registered.failed()) {
            _fail(QvResult::translateError(registered, QvNetworkError::eConnectError, QV_LOCATION));
            return;
        }
        _monitored = true;
        return;
    }
    QvString text;
    // The WinSock code is read right after the failed call, before other calls can overwrite it.
    text.format(u"Socket connect failed, code=%d", platform::net::wsaGetLastError());
    _fail(QvResult::translateErrorWithText(connected, QvNetworkError::eConnectError, text.getText(), QV_LOCATION));
}

void JSocketConnectManager::onSocketEvent(const std::shared_ptr<JSocket>& socket, uint32 readiness)
{
    // Ignores events of an older socket, and events after the outcome.
    if (!_pending || socket != _socket) return;
    // Reading the pending error clears it: read it once, before the connection check.
    const int32 pendingError = socket->getOption(JSocket::eOptionError);
    // Error readiness fails the connect even if writable is set too. Readiness with neither bit
    // leaves the connect pending.
    if ((readiness & ISocketEvent::kError) != 0) {
        _fail(connectFailure(pendingError, QV_LOCATION));
    } else if ((readiness & ISocketEvent::kWritable) != 0) {
        // Writable with no pending error is still confirmed by waitConnected(-1) before delivery.
        // A nonzero pending error fails with that code.
        if (pendingError == 0 && socket->waitConnected(-1).getCode() == QvError::eNoError)
            _deliver();
        else
            _fail(connectFailure(pendingError, QV_LOCATION));
    }
}

void JSocketConnectManager::_deliver()
{
    _withdrawSocket();
    _connected = true;
    const std::shared_ptr<ISocketConnectManagerListener> listener = _takeListener();
    if (listener) listener->onConnected(_socket);
}

void JSocketConnectManager::_fail(const QvResult& result)
{
    _withdrawSocket();
    const std::shared_ptr<ISocketConnectManagerListener> listener = _takeListener();
    if (listener) listener->onConnectFailed(result);
}

void JSocketConnectManager::_withdrawSocket()
{
    // Unregisters by passing interest 0 and no receiver; skipped when the socket was never
    // registered.
    if (_socket && _monitored && _scheduler != nullptr) _socket->monitor(*_scheduler, 0, nullptr);
    _monitored = false;
}

std::shared_ptr<ISocketConnectManagerListener> JSocketConnectManager::_takeListener()
{
    // Clearing _pending before the listener is called turns any callback it causes into a no-op.
    _pending = false;
    std::shared_ptr<ISocketConnectManagerListener> listener = _listener.lock();
    _listener.reset();
    return listener;
}

} // namespace sockets::jinet
