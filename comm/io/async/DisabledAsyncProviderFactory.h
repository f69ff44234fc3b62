#pragma once
// Makes and starts the process-wide asynchronous-io provider, here the one with
// asynchronous io switched off, and forwards requests to the current one.

#include <memory>

#include "comm/io/async/DisabledAsyncProvider.h"
#include "comm/provider/StartableProviderFactory.h"

namespace comm::io::async {

class DisabledAsyncProviderFactory : public provider::StartableProviderFactory<DisabledAsyncProvider>
{
public:
    static constexpr uint32 kOrder = 16;

    DisabledAsyncProviderFactory() : StartableProviderFactory(u"DisabledAsyncProviderFactory") {}

    // 2004 when it cannot be made; else 2000.
    int32 newProvider(std::shared_ptr<DisabledAsyncProvider>& out) override;

    // 2000, 2007 before the provider is made, 2014 after it was closed.
    static int32 currentProvider(std::shared_ptr<DisabledAsyncProvider>& out);
};

// A new device id from the current provider: its currentProvider failure, else
// the provider's answer with success as 2000 (the disabled provider: 2018).
int32 newDeviceId(int64& out);
// A channel for the channel description from the current provider, answered the same way.
int32 openChannel(const ChannelSpecification& specification, std::shared_ptr<IAsyncChannel>& out);

} // namespace comm::io::async
