#pragma once
// A thread's io service (thread service 5): it keeps the thread's io stacks in
// an io registry from start to stop, finds them by any of their keys, builds
// new ones through its io factory and reloads certificates through it.
// Stopping closes every connection it holds. Used on its own thread only.

#include <memory>
#include <vector>

#include "comm/io/ffo/FFOTypes.h"
#include "comm/io/service/IIoFactory.h"
#include "comm/io/stack/IoRegistry.h"
#include "comm/thread/IStartable.h"
#include "comm/thread/service/ICertificateReloader.h"
#include "comm/thread/service/IIoStackAssembling.h"
#include "comm/thread/service/IIoStackService.h"

namespace comm::io::ffo {
class FFOAdaptor;
}

namespace comm::io::service {

class IoService : public thread::IStartable,
                  public thread::service::IIoStackService,
                  public thread::service::ICertificateReloader,
                  public thread::service::IIoStackAssembling
{
public:
    using StackPtr = std::shared_ptr<stack::IoStack>;

    // Makes the registry unless there is one: 2000.
    int32 start() override;
    // Clears the registry (closing every stack in it), drops it and the factory: 2000.
    int32 stop() override;
    // 2002 for none, 2009 when one is set.
    int32 setFactory(std::shared_ptr<IIoFactory> factory);
    // 2021 without a factory, else the factory's answer.
    int32 assemble(const std::shared_ptr<IIoAssembly>& assembly, StackPtr& out) override;
    // Fail-over adaptors are not made here: 2018.
    virtual int32 createFfoAdaptor(const ffo::FFOServerList& /*servers*/, const ffo::FFOParams& /*params*/,
                                   std::shared_ptr<ffo::FFOAdaptor>& /*out*/)
    {
        return QvError::eNotImplemented;
    }
    // 2021 without a factory, else the factory's answer.
    int32 reloadCertificates() override;

    // Every registry operation answers 2021 before start (after stop).
    int32 registerStack(const device::DescriptorPtr& key, const StackPtr& stack);
    int32 registerStackKeys(const StackPtr& stack) override;
    int32 unregisterKey(const device::DescriptorPtr& key);
    int32 unregisterStack(const StackPtr& stack) override;
    // 2008 when no stack is filed under a key of the kind.
    int32 listStacks(int32 kind, std::vector<StackPtr>& out);
    // 2008 and an empty stack for an unknown key.
    int32 findStack(const device::DescriptorPtr& key, StackPtr& out) override;
    // The base keeps no statistics: 2002 for no stack, else 2000.
    virtual int32 logStats(const StackPtr& stack) { return stack ? QvError::eNoError : QvError::eNullPointer; }

protected:
    const std::shared_ptr<IIoFactory>& factory() const { return _factory; }

private:
    std::shared_ptr<IIoFactory> _factory;
    std::unique_ptr<stack::IoRegistry> _registry;
};

} // namespace comm::io::service
