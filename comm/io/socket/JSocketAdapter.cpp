/*
 * Runs a device over one socket of the socket library, connected asynchronously. Opening makes its
 * descriptors, listeners and log tag and asks the provider to connect; the provider's answer
 * arrives through the connect listener, which stores the socket, schedules a rebind to a
 * connection descriptor and registers the device with the scheduler adapter. From then on the
 * socket listener turns readiness into ready marks on the socket descriptor, and the schedules
 * call the channel methods, which poll the socket. Closing cancels pending work and unregisters
 * the socket before closing it.
 */
#include "comm/io/socket/JSocketAdapter.h"

#include "comm/io/socket/RemoteEndpoint.h"
#include "comm/io/socket/SocketStatusMap.h"
#include "comm/logging/Log.h"
#include "platform/net/WinSockTypes.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JInetInterface.h"
#include "sockets/JInet/Connect/ISocketConnectListener.h"
#include "sockets/JScheduler/JDnsUtil.h"
#include "sockets/JScheduler/JSocketAddress.h"

namespace comm::io::socket {

using sockets::jscheduler::JSocket;

namespace {

constexpr int32 kTagLimit = 128;

// Family 2 is written as IPv4 text and 23 as IPv6; any other family leaves the host empty, which
// Endpoint turns into 0.0.0.0.
Endpoint localEndpointOf(JSocket& socket)
{
    sockets::jscheduler::JSocketAddress address;
    socket.getLocalAddress(address);
    QvString host;
    if (address.getFamily() == 2)
        host = sockets::jscheduler::JDnsUtil::ipv4ToString(address.getIpv4());
    else if (address.getFamily() == 23)
        host = sockets::jscheduler::JDnsUtil::ipv6ToString(address.getIpv6());
    return Endpoint(std::move(host), address.getPort());
}

} // namespace

// Hands the provider's answer to the adapter while it lives; closed on close.
class JSocketAdapter::ConnectListener final : public sockets::jinet::ISocketConnectListener
{
public:
    // Weak: the adapter owns this listener, so a strong reference back would be a cycle keeping
    // both alive.
    explicit ConnectListener(std::weak_ptr<JSocketAdapter> adapter) : _adapter(std::move(adapter)) {}
    void connected(const std::shared_ptr<JSocket>& socket, int32 index) override
    {
        if (auto adapter = _adapter.lock())
            adapter->handleConnectEvent(socket, index, QvError::eNoError);
    }
    void failed(int32 code) override
    {
        // A failure carries no socket and host index 0; handleConnectEvent turns the code into the
        // device's connect state.
        if (auto adapter = _adapter.lock())
            adapter->handleConnectEvent(nullptr, 0, code);
    }
    // After close every later answer from the provider is dropped, even while the adapter lives.
    void close() { _adapter.reset(); }

private:
    std::weak_ptr<JSocketAdapter> _adapter;
};

class JSocketAdapter::SocketListener final : public sockets::jscheduler::ISocketEvent
{
public:
    explicit SocketListener(std::weak_ptr<JSocketAdapter> adapter) : _adapter(std::move(adapter)) {}
    void onSocketEvent(const std::shared_ptr<JSocket>&, uint32 readiness) override
    {
        if (auto adapter = _adapter.lock())
            adapter->onSocketEvent(readiness);
    }

private:
    std::weak_ptr<JSocketAdapter> _adapter;
};

// The tag has an empty name until opening replaces it with one built from the socket descriptor's
// text.
JSocketAdapter::JSocketAdapter(int64 deviceId, SocketAssembly assembly, SocketContext context)
    : AbstractIoDevice(u"JSocketAdapter[]::"), _deviceId(deviceId), _assembly(std::move(assembly)),
      _context(std::move(context))
{
}

JSocketAdapter::~JSocketAdapter()
{
    // Closes only when a socket, a pending connect or a rebind task is left, so a device never
    // opened or already closed does no work here.
    if (_socket || _pendingConnect || _rebindTask)
        _closeDevice();
}

std::shared_ptr<sockets::jscheduler::ISocketEvent> JSocketAdapter::socketListener() const { return _socketListener; }

int32 JSocketAdapter::_openDevice()
{
    if (!_context.scheduler || !_context.provider)
        return QvError::eNotInitialized;
    const int32 transport = _isUdp() ? kTransportUdp : kTransportTcp;
    _socketDescriptor = std::make_shared<SocketDescriptor>(_deviceId, transport);
    _listenerDescriptor = std::make_shared<ConnectListenerDescriptor>(_deviceId);
    // weak_from_this is empty unless the adapter is already owned by a shared_ptr; listeners made
    // from an empty one drop every event.
    _connectListener = std::make_shared<ConnectListener>(weak_from_this());
    _socketListener = std::make_shared<SocketListener>(weak_from_this());
    QvString tag;
    tag.formatLimited(kTagLimit, u"JSocketAdapter[%s]::", _socketDescriptor->text().getText());
    _tag = logging::SimpleTag(tag);
    return _connectDevice();
}

int32 JSocketAdapter::_connectDevice()
{
    // Answers ePreconditionFailed once the connect state has left kConnecting, which
    // handleConnectEvent does on the provider's answer.
    if (_connectState != kConnecting)
        return QvError::ePreconditionFailed;
    const int32 hostIndex = _assembly.serverAddresses().hostIndex;
    const uint32 limitMs = _isUdp() ? kUdpConnectLimitMs : kTcpConnectLimitMs;
    // UDP and TCP use separate time limits; _pendingConnect is passed to the provider and
    // cancelled by close when still set.
    const int32 code = _context.provider->connectToServer(*_context.scheduler->getScheduler(), limitMs,
                                                          !_assembly.isSecure(), false, _connectListener,
                                                          _pendingConnect, hostIndex);
    if (qvFailed(code))
        logging::logResult(code, 3, _tag, u"_connectDevice: failed to connect to host on index %d", hostIndex);
    return code;
}

void JSocketAdapter::handleConnectEvent(std::shared_ptr<JSocket> socket, int32 hostIndex, int32 status)
{
    // Ignored unless still connecting, so a second answer, or one after a failure, changes
    // nothing.
    if (_connectState != kConnecting || !_context.scheduler)
        return;
    _pendingConnect.reset();
    _connectState = status;
    // Marked writable whatever the outcome, so the write schedule drives the device and learns the
    // result through _connectedStatus.
    _context.scheduler->markWritable(_socketDescriptor);
    int32 code = status;
    if (socket)
    {
        _socket = std::move(socket);
        // A read only polls: no data is 2024 (12002 here), never a wait.
        _socket->setOption(JSocket::eOptionIoTimeout, -1);
    }
    if (!qvFailed(code))
        code = _socket ? _onConnected(hostIndex) : QvError::eNullPointer;
    if (!qvFailed(code))
        code = _context.scheduler->addDevice(shared_from_this());
    if (!qvFailed(code))
    {
        _fillStatistics();
        return;
    }
    // On any failure readable is marked too, so both schedules see the failed state.
    _context.scheduler->markReadable(_socketDescriptor);
    // Example: a provider failure code c skips the rebind and the registration and leaves the
    // state at deviceStatusOfConnectFailure(c).
    _connectState = deviceStatusOfConnectFailure(code);
    logging::logResult(code, 3, _tag, u"handleConnectEvent: failed to establish connection");
}

int32 JSocketAdapter::_onConnected(int32 hostIndex)
{
    sockets::jscheduler::JSocketAddress peer;
    _socket->getPeerAddress(peer);
    // The remote endpoint comes from the server addresses at the connect's host index with the
    // peer's port; the local one comes from the socket.
    const auto connection = std::make_shared<const ConnectionDescriptor>(
        localEndpointOf(*_socket), remoteEndpointOf(_assembly.serverAddresses(), hostIndex, peer.getPort()),
        _socketDescriptor->transport());
    int32 code = QvError::eNoError;
    if (_context.scheduleRebind)
    {
        code = _context.scheduleRebind(_socketDescriptor, connection);
    }
    else
    {
        // Without the context's rebind scheduler the adapter keeps its own rebind task, so close
        // can cancel it.
        _rebindTask = std::make_shared<RebindAction>(_socketDescriptor, connection);
        code = RebindAction::scheduleNow(_rebindTask);
    }
    if (qvFailed(code))
        logging::logResult(code, 3, _tag, u"_scheduleRebind: failed to schedule a rebind task");
    // A rebind that could not be scheduled is only logged; the connect still succeeds.
    return QvError::eNoError;
}

void JSocketAdapter::_fillStatistics()
{
    // Runs only with an attached statistics sink; the record combines the socket's connection info
    // with the session's WPAD state and cached spec summaries.
    if (!_context.statistics || !_context.statistics->isAttached())
        return;
    const sockets::jscheduler::JSocketConnectionInfo info = _socket->getConnectionInfo();
    device::JInetDeviceStats record;
    record.method = info.method;
    record.proxySource = info.proxySource;
    record.proxySourceHistory = info.proxySourceHistory;
    record.detector = info.detector;
    record.proxyIp = info.proxyIpv4;
    record.proxyPort = static_cast<uint16>(info.proxyPort);
    sockets::jinet::JInetInterface::getWpadState(_context.sessionId, record.usedWpad, record.wpadUrl);
    std::vector<sockets::jinet::JCachedSpecSummary> summaries;
    sockets::jinet::JInetInterface::getCachedSpecSummary(_context.sessionId, false, summaries);
    for (const sockets::jinet::JCachedSpecSummary& summary : summaries)
        record.protocols.push_back({static_cast<uint32>(summary.protocolIndex), summary.methodBits, summary.proxyIpv4,
                                    summary.proxyPort});
    _context.statistics->setStats(record);
}

int32 JSocketAdapter::rebind(const std::shared_ptr<device::IDeviceDescriptor>& descriptor)
{
    if (!isOpen())
        return QvError::ePreconditionFailed;
    if (!descriptor)
        return QvError::eNullPointer;
    const auto connection = std::dynamic_pointer_cast<const ConnectionDescriptor>(descriptor);
    // The kind is checked too, so a derived descriptor reporting another kind is refused.
    if (!connection || connection->kind() != ConnectionDescriptor::kConnectionKind)
        return QvError::eBadParameter;
    if (connection->transport() != _socketDescriptor->transport())
        return QvError::eVerifyFailed;
    // The first connection is taken as is, with no socket call; later ones only reconnect a UDP
    // socket whose local endpoint stays the same. Example: a TCP adapter already bound answers
    // eVerifyFailed to every further rebind.
    if (!_connection)
    {
        _connection = connection;
        _updateKeys();
        return QvError::eNoError;
    }
    if (_isUdp() && connection->local() == _connection->local())
        return _rebindConnection(connection);
    return QvError::eVerifyFailed;
}

int32 JSocketAdapter::_rebindConnection(const ConnectionDescriptorPtr& connection)
{
    const int32 code = _socket ? _socket->connectNumeric(connection->remote().host, connection->remote().port, -1).getCode()
                               : QvError::ePreconditionFailed;
    // On failure the previous connection and keys are kept.
    if (qvFailed(code))
    {
        logging::logResult(code, 3, _tag, u"_rebindConnection: failed to rebind UDP connection %s",
                           connection->text().getText());
        return code;
    }
    _socket->confirmPendingConnect();
    _connection = connection;
    _updateKeys();
    return QvError::eNoError;
}

void JSocketAdapter::_updateKeys()
{
    // The socket descriptor comes first, then the connection descriptor once known; the const is
    // cast away because the keys hold non-const descriptors.
    _keys.clear();
    if (_socketDescriptor)
        _keys.push_back(_socketDescriptor);
    if (_connection)
        _keys.push_back(std::const_pointer_cast<ConnectionDescriptor>(_connection));
}

int32 JSocketAdapter::_connectedStatus()
{
    // While connecting, reads and writes answer eDeviceNotReady instead of touching the missing
    // socket.
    if (_connectState == kConnecting)
        return QvDeviceError::eDeviceNotReady;
    // A failed connect closes both directions, and its failure is answered to every later read and
    // write.
    if (qvFailed(_connectState))
    {
        _readState = kClosed;
        _writeState = kClosed;
        return _connectState;
    }
    return QvError::eNoError;
}

QvString JSocketAdapter::_connectionText() const { return _connection ? _connection->text() : QvString(u"?"); }

int32 JSocketAdapter::_readChannel(QvMemWriter& writer)
{
    const int32 connected = _connectedStatus();
    if (qvFailed(connected))
        return connected;
    uint32 count = 0;
    const int32 socketStatus = _socket->read(writer.getCurrentPointer(), writer.getAvailable(), count).getCode();
    const int32 status = deviceStatusOfRead(socketStatus);
    if (!qvFailed(status))
    {
        writer.advance(count);
        // Re-marked readable after each successful read: the socket only polls, so the read
        // schedule drives the device again instead of waiting for the socket to report more.
        _context.scheduler->markReadable(_socketDescriptor);
        return status;
    }
    if (status == QvDeviceError::eDeviceShutdown)
        logging::log(1, _tag, u"read: input stream shutdown by peer %s", _connectionText().getText());
    else if (status == QvDeviceError::eDeviceError)
        logging::logResult(socketStatus, 3, _tag, u"read: error reading from socket %s", _connectionText().getText());
    // Only statuses that closesDirection accepts close the read direction; the rest leave it open.
    if (closesDirection(status))
        _readState = kClosed;
    return status;
}

int32 JSocketAdapter::_writeChannel(QvMemReader& reader)
{
    const int32 connected = _connectedStatus();
    if (qvFailed(connected))
        return connected;
    // An empty reader succeeds without a socket call.
    if (reader.getAvailable() == 0)
        return QvError::eNoError;
    uint32 count = 0;
    const int32 socketStatus = _socket->write(reader.getCurrentPointer(), reader.getAvailable(), count).getCode();
    const int32 status = deviceStatusOfWrite(socketStatus);
    if (!qvFailed(status))
    {
        // Only the bytes written are skipped; a partial write leaves the rest in the reader for
        // the next pass.
        reader.skip(count);
        return status;
    }
    if (status == QvDeviceError::eDeviceShutdown)
        logging::log(3, _tag, u"write: output stream shutdown by peer %s", _connectionText().getText());
    else if (status == QvDeviceError::eDeviceError)
        logging::logResult(socketStatus, 3, _tag, u"write: error writing to socket %s", _connectionText().getText());
    if (closesDirection(status))
        _writeState = kClosed;
    return status;
}

void JSocketAdapter::onSocketEvent(uint32 readiness)
{
    if (!_context.scheduler)
        return;
    // An error marks both directions, so whichever schedule runs next sees it.
    if (readiness & (sockets::jscheduler::ISocketEvent::kReadable | sockets::jscheduler::ISocketEvent::kError))
        _context.scheduler->markReadable(_socketDescriptor);
    if (readiness & (sockets::jscheduler::ISocketEvent::kWritable | sockets::jscheduler::ISocketEvent::kError))
        _context.scheduler->markWritable(_socketDescriptor);
}

int32 JSocketAdapter::shutdownRead()
{
    // The direction's state changes even without a socket, and the answer is always eNoError.
    shutdownDirection(_readState);
    if (_socket)
        _socket->shutdown(platform::net::kSdReceive);
    return QvError::eNoError;
}

int32 JSocketAdapter::shutdownWrite()
{
    shutdownDirection(_writeState);
    if (_socket)
        _socket->shutdown(platform::net::kSdSend);
    return QvError::eNoError;
}

int32 JSocketAdapter::_closeDevice()
{
    // Cancels the rebind and the pending connect first, then closes the connect listener so a late
    // provider answer is dropped.
    if (_rebindTask)
        _rebindTask->cancel();
    _rebindTask.reset();
    if (_pendingConnect)
        _pendingConnect->cancel();
    _pendingConnect.reset();
    if (_connectListener)
        _connectListener->close();
    // The socket is unregistered from the adapter before it is closed, so the scheduler no longer
    // holds a listener for it.
    if (_context.scheduler && _socket && _socketDescriptor)
    {
        _context.scheduler->removeSocket(_socketDescriptor, _socket);
    }
    if (_socket)
        _socket->close();
    _socket.reset();
    // The socket descriptor and connect state are kept; only the socket and the connection go.
    _connection.reset();
    return QvError::eNoError;
}

} // namespace comm::io::socket
