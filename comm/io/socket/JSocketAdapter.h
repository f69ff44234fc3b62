#pragma once
// The inner device of a connection over a socket of the socket library. Opening
// asks the socket provider to connect to the server at the assembly's host
// index; reads and writes answer 12002 until the connect ends and never block
// afterwards. Once connected the device names its connection and hands the new
// descriptor to the rebind hook, which re-keys its io stack; a UDP device can be
// pointed at another peer by a later rebind. Runs on its io stack's thread.

#include <functional>
#include <memory>

#include "comm/io/device/AbstractIoDevice.h"
#include "comm/io/socket/ConnectListenerDescriptor.h"
#include "comm/io/socket/ConnectionDescriptor.h"
#include "comm/io/socket/ISocketDevice.h"
#include "comm/io/socket/JSchedulerAdapter.h"
#include "comm/io/socket/RebindAction.h"
#include "comm/io/socket/SocketAssembly.h"
#include "comm/io/socket/SocketDescriptor.h"
#include "comm/io/stats/JInetDeviceStatsProvider.h"
#include "sockets/JInet/Connect/IFailOverSocketProvider.h"
#include "sockets/JInet/Connect/ISocketConnector.h"

namespace comm::io::socket {

using ConnectionDescriptorPtr = std::shared_ptr<const ConnectionDescriptor>;
// Schedules the re-keying of the io stack filed under the key; without one the
// adapter schedules a RebindAction on its thread's task schedule.
using RebindHook = std::function<int32(const device::DescriptorPtr& key, const ConnectionDescriptorPtr& connection)>;

struct SocketContext
{
    std::shared_ptr<JSchedulerAdapter> scheduler;
    std::shared_ptr<sockets::jinet::IFailOverSocketProvider> provider;
    RebindHook scheduleRebind;
    // Filled with the connection's JInet statistics once connected, when attached.
    std::shared_ptr<stats::JInetDeviceStatsProvider> statistics;
    // The socket library's session, asked for the WPAD state and the remembered methods.
    int32 sessionId = 0;
};

class JSocketAdapter final : public device::AbstractIoDevice,
                             public ISocketDevice,
                             public std::enable_shared_from_this<JSocketAdapter>
{
public:
    static constexpr int32 kConnecting = 1000;
    static constexpr uint32 kTcpConnectLimitMs = 20000;
    static constexpr uint32 kUdpConnectLimitMs = 60000;

    JSocketAdapter(int64 deviceId, SocketAssembly assembly, SocketContext context);
    ~JSocketAdapter() override;

    void copyDescriptor(device::DescriptorPtr& out) const override { out = _socketDescriptor; }
    int32 rebind(const std::shared_ptr<device::IDeviceDescriptor>& descriptor) override;
    int32 shutdownRead() override;
    int32 shutdownWrite() override;

    // ISocketDevice
    device::DescriptorPtr descriptor() const override { return _socketDescriptor; }
    std::shared_ptr<sockets::jscheduler::JSocket> socket() const override { return _socket; }
    std::shared_ptr<sockets::jscheduler::ISocketEvent> socketListener() const override;

    // The connect result: a socket with the index that connected and 2000, or no
    // socket, index 0 and the failure.
    void handleConnectEvent(std::shared_ptr<sockets::jscheduler::JSocket> socket, int32 hostIndex, int32 status);
    // Readiness bits of the socket library (1 writable, 2 readable, 4 error).
    void onSocketEvent(uint32 readiness);

    int32 connectState() const { return _connectState; }
    const std::shared_ptr<ConnectListenerDescriptor>& connectListenerDescriptor() const { return _listenerDescriptor; }
    const ConnectionDescriptorPtr& connection() const { return _connection; }

protected:
    int32 _openDevice() override;
    int32 _closeDevice() override;
    void _updateKeys() override;
    int32 _readChannel(QvMemWriter& writer) override;
    int32 _writeChannel(QvMemReader& reader) override;

private:
    class ConnectListener;
    class SocketListener;

    int32 _connectDevice();
    int32 _onConnected(int32 hostIndex);
    void _fillStatistics();
    int32 _rebindConnection(const ConnectionDescriptorPtr& connection);
    // 12002 while connecting; a stored connect failure closes both directions.
    int32 _connectedStatus();
    QvString _connectionText() const;
    bool _isUdp() const { return _assembly.ioSystem().transport != static_cast<uint32>(kTransportTcp); }

    int64 _deviceId;
    SocketAssembly _assembly;
    SocketContext _context;
    std::shared_ptr<SocketDescriptor> _socketDescriptor;
    ConnectionDescriptorPtr _connection;
    std::shared_ptr<sockets::jscheduler::JSocket> _socket;
    std::shared_ptr<ConnectListenerDescriptor> _listenerDescriptor;
    std::shared_ptr<ConnectListener> _connectListener;
    std::shared_ptr<SocketListener> _socketListener;
    std::shared_ptr<sockets::jinet::ISocketConnector> _pendingConnect;
    std::shared_ptr<RebindAction> _rebindTask;
    int32 _connectState = kConnecting;
};

} // namespace comm::io::socket
