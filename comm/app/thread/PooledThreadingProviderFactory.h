#pragma once
// Makes and starts the process-wide pooled threading provider, with its
// statistics collection ("MonotonicStatsCollection") and the path prefix
// "/threads/".

#include <memory>

#include "comm/app/thread/PooledThreadingProvider.h"
#include "comm/provider/StartableProviderFactory.h"

namespace comm::app::thread {

class PooledThreadingProviderFactory : public provider::StartableProviderFactory<PooledThreadingProvider>
{
public:
    static constexpr uint32 kOrder = 15;

    PooledThreadingProviderFactory() : StartableProviderFactory(u"PooledThreadingProviderFactory") {}

    // 2004 when something cannot be made; else 2000.
    int32 newProvider(std::shared_ptr<PooledThreadingProvider>& out) override;

    // 2000, 2007 before the provider is made, 2014 after it was closed.
    static int32 currentProvider(std::shared_ptr<PooledThreadingProvider>& out);
};

} // namespace comm::app::thread
