/*
 * Creates a new JSocket on each call. When a monitor source is set and it yields a monitor, that
 * fresh I/O monitor is attached first. The socket is then opened and given the options chosen at
 * construction.
 */
#include "sockets/JInet/Interface/JSocketCreatorBase.h"

#include "sockets/JInet/Interface/IJInetIoMonitorSource.h"
#include "sockets/JScheduler/ISocketIoMonitor.h"
#include "sockets/JScheduler/JSocket.h"

namespace sockets::jinet {

using jscheduler::JSocket;

JSocketCreatorBase::JSocketCreatorBase(bool stream, bool reuseAddress,
                                       std::shared_ptr<IJInetIoMonitorSource> monitorSource)
    : _stream(stream)
    , _reuseAddress(reuseAddress)
    , _monitorSource(std::move(monitorSource))
{
}

std::shared_ptr<JSocket> JSocketCreatorBase::createSocket(int32 family)
{
    auto socket = std::make_shared<JSocket>();
    if (_monitorSource) {
        std::shared_ptr<jscheduler::ISocketIoMonitor> monitor;
        _monitorSource->createIoMonitor(monitor);
        // The monitor is attached before the socket is opened; when the source yields none, the
        // socket goes without one.
        if (monitor) socket->setIoMonitor(std::move(monitor));
    }
    // On open failure the caller gets null, and the new socket is released along with this last
    // reference.
    if (socket->open(family, _stream).failed()) return nullptr;
    if (_stream) {
        socket->setOption(JSocket::eOptionNoDelay, 1);
        socket->setOption(JSocket::eOptionKeepAlive, 1);
    }
    if (_reuseAddress) socket->setOption(JSocket::eOptionReuseAddress, 1);
    socket->setOption(JSocket::eOptionIoTimeout, -1);
    return socket;
}

} // namespace sockets::jinet
