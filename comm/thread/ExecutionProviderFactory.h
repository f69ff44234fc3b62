#pragma once
// Makes and starts the process-wide execution provider: a ThreadPoolProvider
// whose bound threads come from a factory named "ExecutionProvider".

#include <memory>

#include "comm/provider/StartableProviderFactory.h"
#include "comm/thread/ThreadPoolProvider.h"

namespace comm::thread {

class ExecutionProviderFactory : public provider::StartableProviderFactory<ThreadPoolProvider, IJoinable>
{
public:
    static constexpr uint32 kOrder = 13;

    ExecutionProviderFactory() : StartableProviderFactory(u"ExecutionProviderFactory") {}

    int32 newProvider(std::shared_ptr<ThreadPoolProvider>& out) override;

    // 2000, 2007 before the provider is made, 2014 after it was closed.
    static int32 currentProvider(std::shared_ptr<ThreadPoolProvider>& out);
};

} // namespace comm::thread
