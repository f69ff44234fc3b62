#pragma once
// The io factory of connections over the socket library: it makes the one
// JInetIoAssembler of its io service, over the scheduler adapter that the io
// schedules wait on (made here unless one was given).

#include <memory>

#include "comm/io/jinet/SocketProviderSource.h"
#include "comm/io/service/AbstractIoFactory.h"
#include "comm/io/socket/JSchedulerAdapter.h"

namespace comm::io::jinet {

class JInetIoFactory final : public service::AbstractIoFactory
{
public:
    JInetIoFactory(IoConfigs config, stats::IoStats stats, std::shared_ptr<socket::JSchedulerAdapter> scheduler,
                   int32 sessionId, SocketProviderSource providerSource = gatewaySocketProvider);

    // 2021 when an assembler exists or the configuration or statistics are
    // incomplete; 2022 unless the network io system is 0 ("default") or 3
    // ("jinet"); 2004 when the scheduler adapter cannot be made; else
    // registerAssembler's answer (the assembler is kept only on success).
    int32 createAssembler() override;
    // Drops the scheduler adapter, then the base's objects: 2000.
    int32 release() override;

    const std::shared_ptr<socket::JSchedulerAdapter>& schedulerAdapter() const { return _scheduler; }
    int32 sessionId() const { return _sessionId; }

private:
    static constexpr int32 kDefaultSystem = 0;
    static constexpr int32 kJInetSystem = 3;

    std::shared_ptr<socket::JSchedulerAdapter> _scheduler;
    int32 _sessionId;
    SocketProviderSource _providerSource;
};

} // namespace comm::io::jinet
