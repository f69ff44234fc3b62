#pragma once
// The io service of connections over the socket library: its io factory is a
// JInetIoFactory made with the service; start makes the factory's assembler,
// stop closes every connection and releases the factory. It also logs the
// JInet statistics of a connection.

#include <memory>

#include "comm/io/jinet/JInetIoFactory.h"
#include "comm/io/service/IoService.h"

namespace comm::io::jinet {

class JInetIoService : public service::IoService
{
public:
    JInetIoService(IoConfigs config, stats::IoStats stats, std::shared_ptr<socket::JSchedulerAdapter> scheduler,
                   int32 sessionId, SocketProviderSource providerSource = gatewaySocketProvider);

    // 2021 without the JInet factory (after stop); the factory's createAssembler
    // failure; else the base start.
    int32 start() override;
    // The base stop (closing every connection), then the factory is released and
    // dropped: the first failure, else 2000.
    int32 stop() override;
    // A fail-over adaptor for the server list and parameters (not yet
    // initialised: its driver calls init and start); 2004 when none is made.
    int32 createFfoAdaptor(const ffo::FFOServerList& servers, const ffo::FFOParams& params,
                           std::shared_ptr<ffo::FFOAdaptor>& out) override;

    // Logs the JInet statistics of the stack's connection (logJInetStats): 2021
    // without the JInet factory, 2002 without a stack or a JInet node, 2008 when
    // the connection has no record there; nothing is logged on a failure.
    int32 logStats(const StackPtr& stack) override;

    const std::shared_ptr<JInetIoFactory>& jinetFactory() const { return _jinetFactory; }

private:
    std::shared_ptr<JInetIoFactory> _jinetFactory;
};

} // namespace comm::io::jinet
