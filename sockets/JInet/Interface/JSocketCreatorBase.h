#pragma once
// The socket creators' common work: a new socket with the creator's I/O monitor,
// opened with its stream flag, stream sockets with TCP_NODELAY and SO_KEEPALIVE,
// SO_REUSEADDR when asked, and always the non-blocking I/O time-out -1.

#include <memory>

#include "sockets/JScheduler/IJSocketCreator.h"

namespace sockets::jinet {

class IJInetIoMonitorSource;

class JSocketCreatorBase : public jscheduler::IJSocketCreator
{
public:
    JSocketCreatorBase(const JSocketCreatorBase&) = delete;
    JSocketCreatorBase& operator=(const JSocketCreatorBase&) = delete;

    // Empty when the socket cannot be opened.
    std::shared_ptr<jscheduler::JSocket> createSocket(int32 family) override;

protected:
    // monitorSource may be empty: the sockets then get no I/O monitor.
    JSocketCreatorBase(bool stream, bool reuseAddress, std::shared_ptr<IJInetIoMonitorSource> monitorSource);

private:
    bool _stream;
    bool _reuseAddress;
    std::shared_ptr<IJInetIoMonitorSource> _monitorSource;
};

} // namespace sockets::jinet
