#pragma once
// Makes the process-wide time provider and installs it as the provider of every
// thread without one of its own; releasing it takes it out again.

#include <memory>

#include "comm/provider/ProviderFactory.h"
#include "comm/time/provider/TimeProvider.h"

namespace comm::time {

class TimeProviderFactory : public provider::ProviderFactory<TimeProvider>
{
public:
    static constexpr uint32 kOrder = 11;

    TimeProviderFactory() : ProviderFactory(u"TimeProviderFactory") {}

    int32 newProvider(std::shared_ptr<TimeProvider>& out) override;
    int32 deleteProvider(std::shared_ptr<TimeProvider> provider) override;

    // The instance of the process-wide container: 2000, 2007 before it is made,
    // 2014 after it was closed.
    static int32 currentProvider(std::shared_ptr<TimeProvider>& out);
};

} // namespace comm::time
