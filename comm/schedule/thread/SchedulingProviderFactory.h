#pragma once
// Makes and starts the process-wide scheduling provider over the current
// execution provider (opened before it, under order 13).

#include <memory>

#include "comm/provider/StartableProviderFactory.h"
#include "comm/schedule/thread/PooledSchedulingProvider.h"

namespace comm::schedule::thread {

class SchedulingProviderFactory : public provider::StartableProviderFactory<PooledSchedulingProvider>
{
public:
    static constexpr uint32 kOrder = 14;

    SchedulingProviderFactory() : StartableProviderFactory(u"SchedulingProviderFactory") {}

    // The execution provider's currentProvider failure (2007, 2014) with nothing
    // made; 2004; else 2000.
    int32 newProvider(std::shared_ptr<PooledSchedulingProvider>& out) override;

    // 2000, 2007 before the provider is made, 2014 after it was closed.
    static int32 currentProvider(std::shared_ptr<PooledSchedulingProvider>& out);
};

} // namespace comm::schedule::thread
