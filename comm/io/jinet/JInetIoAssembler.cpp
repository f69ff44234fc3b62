/*
 * Builds device stacks for connections over the socket library. createDeviceStack checks the
 * assembly, then gets the provider for its server set and transport through socketProvider. It
 * then numbers the device, attaches statistics for that device under the transport's device node,
 * and hands a socket adapter holding those statistics to the base's openDeviceStack. Providers are
 * cached in _providers, so later connections to the same set and transport reuse one.
 */
#include "comm/io/jinet/JInetIoAssembler.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/io/socket/JSocketAdapter.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JInetInterface.h"
#include "sockets/JInet/Connect/IFailOverSocketProvider.h"

namespace comm::io::jinet {

namespace {

// Only the default device type and the JInet device type are accepted; any other type makes
// createDeviceStack return eBadParameter.
bool isJInetDeviceType(int32 type) { return type == socket::kDefaultDevice || type == socket::kJInetDevice; }

} // namespace

JInetIoAssembler::JInetIoAssembler(stats::IoStats stats, std::shared_ptr<socket::JSchedulerAdapter> scheduler,
                                   int32 sessionId, SocketProviderSource providerSource)
    : _stats(std::move(stats)), _sessionId(sessionId), _scheduler(std::move(scheduler)),
      _providerSource(std::move(providerSource))
{
    // With a load factor of 1, the map rehashes past its eight initial buckets once it holds more
    // providers than buckets.
    _providers.max_load_factor(1.0f);
}

int32 JInetIoAssembler::socketProvider(const config::ServerAddresses& servers, uint32 transport,
                                       std::shared_ptr<sockets::jinet::ISocketProvider>& out)
{
    // out is cleared first, so every failure path leaves it empty.
    out.reset();
    ProviderKey key{servers, transport};
    if (const auto found = _providers.find(key); found != _providers.end())
    {
        out = found->second;
        return QvError::eNoError;
    }
    QvString ipv4Text;
    QvString hostNames;
    // The socket library takes the IPv4 addresses and host names as single joined strings, not as
    // lists.
    sockets::jinet::JInetInterface::joinStrings(ipv4Text, servers.ips);
    sockets::jinet::JInetInterface::joinStrings(hostNames, servers.addresses);
    std::vector<uint16> ports;
    ports.reserve(servers.ports.size());
    for (const int32 port : servers.ports)
        ports.push_back(static_cast<uint16>(port));
    const int32 code = _providerSource(_sessionId, transport, ipv4Text, hostNames, ports, out);
    if (qvFailed(code))
    {
        out.reset();
        return code;
    }
    // A creator that reports success but gives no provider is answered with eNullPointer, and
    // nothing is cached.
    if (!out)
        return QvError::eNullPointer;
    // Only a provider that was actually made is cached, so a failed creation is tried again on the
    // next call for that key.
    _providers.emplace(std::move(key), out);
    return QvError::eNoError;
}

int32 JInetIoAssembler::createDeviceStack(const socket::ISocketAssembly& assembly,
                                          std::shared_ptr<stack::DeviceStack>& out)
{
    out.reset();
    // Validation runs before any provider or id is taken, so a rejected assembly changes no state.
    int32 code = socket::checkAssembly(assembly);
    if (qvFailed(code))
        return code;
    const net::IoSystem system = assembly.ioSystem();
    if (!isJInetDeviceType(assembly.ioDeviceType()) || !system.isSocketTcpOrUdp())
        return QvError::eBadParameter;
    if (!assembly.serverAddresses().isUsable())
        return QvError::eVerifyFailed;

    std::shared_ptr<sockets::jinet::ISocketProvider> provider;
    code = socketProvider(assembly.serverAddresses(), system.transport, provider);
    if (qvFailed(code))
        return code;
    // Pre-increment gives the first device id 1. The counter advances even when a later step
    // fails, so an id is never handed out twice.
    const auto deviceId = static_cast<int64>(++_deviceCounter);

    // The device statistics are created under the transport's device node and also reference the
    // JInet node, so both must exist.
    auto parent = stats::deviceNodeOf(_stats, system.transport);
    if (!parent || !_stats.jinet)
        return QvError::eVerifyFailed;
    auto statistics =
        collect::makeSharedNoThrow<stats::JInetDeviceStatsProvider>(deviceId, std::move(parent), _stats.jinet);
    if (!statistics)
        return QvError::eNoMemory;
    code = statistics->attach();
    if (qvFailed(code))
        return code;

    // The adapter needs a provider that supports fail-over; a provider without that interface
    // yields eNotImplemented.
    const auto connecting = std::dynamic_pointer_cast<sockets::jinet::IFailOverSocketProvider>(provider);
    if (!connecting)
        return QvError::eNotImplemented;
    socket::SocketContext context{_scheduler, connecting, {}, statistics, _sessionId};
    auto adapter = collect::makeSharedNoThrow<socket::JSocketAdapter>(deviceId, socket::SocketAssembly(assembly),
                                                                       std::move(context));
    // The result of openDeviceStack is returned as it is.
    return openDeviceStack(std::move(adapter), std::move(statistics), out);
}

} // namespace comm::io::jinet
