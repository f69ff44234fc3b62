#pragma once
// The assembler of connections over the socket library: a socket adapter over
// the gateway socket provider of the assembly's server set, a buffered device, a
// device stack and an io stack, with the handlers on top (see
// AbstractIoAssembler). Connections of one transport to one server set share a
// provider, which remembers the host that last connected (the host index is
// not part of the set). Each device gets the next id of a counter that never
// repeats. Used on the thread of its io service.

#include <memory>
#include <unordered_map>

#include "comm/io/jinet/SocketProviderSource.h"
#include "comm/io/service/AbstractIoAssembler.h"
#include "comm/io/socket/JSchedulerAdapter.h"
#include "comm/io/socket/ServerSet.h"
#include "comm/io/stats/IoStats.h"

namespace comm::io::jinet {

class JInetIoAssembler final : public service::AbstractIoAssembler
{
public:
    JInetIoAssembler(stats::IoStats stats, std::shared_ptr<socket::JSchedulerAdapter> scheduler, int32 sessionId,
                     SocketProviderSource providerSource = gatewaySocketProvider);

    // checkAssembly's failure; 2005 for an io device type other than 0 and 3 or an
    // io system other than {0, 0} and {0, 1}; 2022 for unusable server addresses;
    // the provider creator's failure; 2022 without the device statistics node of
    // the transport or the JInet node; the statistics', the adapter's open or the
    // device stack's failure. Else a device stack over a socket adapter that has
    // started connecting.
    int32 createDeviceStack(const socket::ISocketAssembly& assembly, std::shared_ptr<stack::DeviceStack>& out) override;

    // The provider of the server set for the transport, made on first use: the
    // creator's failure, else 2000.
    int32 socketProvider(const config::ServerAddresses& servers, uint32 transport,
                         std::shared_ptr<sockets::jinet::ISocketProvider>& out);
    uint64 lastDeviceId() const { return _deviceCounter; }

private:
    static constexpr std::size_t kInitialBuckets = 8;

    // A provider connects one transport only: a UDP connection to a server set
    // must not get the TCP provider of that set. The hash is the set's.
    struct ProviderKey
    {
        config::ServerAddresses servers;
        uint32 transport;
    };
    struct ProviderKeyHash
    {
        std::size_t operator()(const ProviderKey& key) const { return socket::ServerSetHash()(key.servers); }
    };
    struct ProviderKeyEqual
    {
        bool operator()(const ProviderKey& a, const ProviderKey& b) const
        {
            return a.transport == b.transport && socket::ServerSetEqual()(a.servers, b.servers);
        }
    };

    stats::IoStats _stats;
    int32 _sessionId;
    std::shared_ptr<socket::JSchedulerAdapter> _scheduler;
    SocketProviderSource _providerSource;
    std::unordered_map<ProviderKey, std::shared_ptr<sockets::jinet::ISocketProvider>, ProviderKeyHash, ProviderKeyEqual>
        _providers{kInitialBuckets};
    uint64 _deviceCounter = 0;
};

} // namespace comm::io::jinet
