/*
 * Checks an assembly, gets a device id and a statistics provider for it, describes the channel to
 * open, and hands an async device adapter to the base class to open as a device stack.
 */
#include "comm/io/async/EPAsyncAssembler.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/io/async/AsyncDeviceAdapter.h"
#include "comm/io/async/DisabledAsyncProviderFactory.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::async {

int32 EPAsyncAssembler::createDeviceStack(const socket::ISocketAssembly& assembly,
                                          std::shared_ptr<stack::DeviceStack>& out)
{
    // out is emptied first, so any failure leaves the caller without a stack.
    out.reset();
    int32 code = socket::checkAssembly(assembly);
    if (qvFailed(code))
        return code;
    const int32 deviceType = assembly.ioDeviceType();
    const net::IoSystem system = assembly.ioSystem();
    if ((deviceType != socket::kDefaultDevice && deviceType != socket::kAsyncDevice) || !system.isSocketTcpOrUdp())
        return QvError::eBadParameter;

    int64 deviceId = -1;
    // The id is requested before any statistics are made, so a refused id leaves none attached.
    code = newDeviceId(deviceId);
    if (qvFailed(code))
        return code;
    auto parent = stats::deviceNodeOf(_stats, system.transport);
    if (!parent)
        return QvError::eVerifyFailed;
    auto statistics = collect::makeSharedNoThrow<stats::DeviceStatsProvider>(deviceId, std::move(parent));
    if (!statistics)
        return QvError::eNoMemory;
    code = statistics->attach();
    if (qvFailed(code))
        return code;

    const config::ServerAddresses& servers = assembly.serverAddresses();
    auto channel = collect::makeSharedNoThrow<ChannelSpecification>();
    if (!channel)
        return QvError::eNoMemory;
    channel->servers = servers.addresses;
    // The host index is clamped by indexToUse: -1 (no host chosen), or an index past the list,
    // becomes 0, the first address.
    channel->currentServer = static_cast<uint32>(servers.indexToUse(servers.hostIndex));
    channel->deviceId = deviceId;
    channel->secure = assembly.isSecure();
    channel->transport = {static_cast<int32>(system.system), static_cast<int32>(system.transport)};
    // The adapter gets only the specification, so when it opens it asks the current provider for
    // its channel.
    return openDeviceStack(collect::makeSharedNoThrow<AsyncDeviceAdapter>(std::move(channel)), statistics, out);
}

} // namespace comm::io::async
