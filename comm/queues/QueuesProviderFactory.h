#pragma once
// Makes the process-wide shared queues provider.

#include <memory>

#include "comm/provider/ProviderFactory.h"
#include "comm/queues/SharedQueuesProvider.h"

namespace comm::queues {

class QueuesProviderFactory : public provider::ProviderFactory<SharedQueuesProvider>
{
public:
    static constexpr uint32 kOrder = 12;

    QueuesProviderFactory() : ProviderFactory(u"QueuesProviderFactory") {}

    int32 newProvider(std::shared_ptr<SharedQueuesProvider>& out) override;

    // The instance of the process-wide container: 2000, 2007 before it is made,
    // 2014 after it was closed.
    static int32 currentProvider(std::shared_ptr<SharedQueuesProvider>& out);
};

} // namespace comm::queues
