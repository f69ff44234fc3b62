#pragma once
// Tells the connect binders and socket providers how the gateways of one protocol can
// be reached now: they ask for a connection record (acquire) and get the answer through
// their IConnectionSpecListener, either before acquire returns or later on the
// scheduler named in the request. Each provider has its own protocol descriptor and its
// own gateway address pool. Providers are shared objects, made by the creators that the
// broker (JSpecProviderBroker) keeps; the setters run before the provider is shared.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class QvMemBlock;

namespace sockets::jscheduler {
class IScheduler;
}

namespace sockets::jinet {

class IConnectionSpecListener;
class IConnectionSpecStore;
class ISpecCompiler;
class JAddress;
class JAuthProvider;
class JInetConfig;

class IConnectionSpecProvider
{
public:
    using AddressList = std::vector<std::shared_ptr<JAddress>>;
    using PortList = std::vector<uint32>;

    virtual ~IConnectionSpecProvider() = default;

    virtual void setConfig(std::shared_ptr<JInetConfig> config) = 0;
    virtual void setSpecStore(std::shared_ptr<IConnectionSpecStore> specStore) = 0;
    virtual void setAuthProvider(std::shared_ptr<JAuthProvider> authProvider) = 0;
    // The gateway ports the records are for, the first one preferred.
    virtual void setPorts(const PortList& ports) = 0;
    virtual PortList getPorts() const = 0;
    // The protocol descriptor's compiler, which turns a record into a connect plan.
    virtual std::shared_ptr<ISpecCompiler> getSpecCompiler() const = 0;
    // The gateway address pool (JAddressPool): its answers.
    virtual QvResult addAddresses(const AddressList& addresses) = 0;
    virtual void removeAddresses(const AddressList& addresses) = 0;
    virtual bool findAddressGroup(const JAddress& address, std::shared_ptr<QvMemBlock>& fingerprint) const = 0;

    // Starts and stops whatever the provider runs to find its records; stop waits for it.
    virtual void start() = 0;
    virtual void stop() = 0;
    // On the scheduler's thread. The listener gets one answer, at once on this thread
    // or later on the scheduler's thread, unless cancel comes first. The listener is
    // held weakly: one that is gone by then is not called.
    virtual void acquire(jscheduler::IScheduler& scheduler, const std::shared_ptr<IConnectionSpecListener>& listener) = 0;
    // On the scheduler's thread: the listener's pending requests on that scheduler end
    // without an answer.
    virtual void cancel(jscheduler::IScheduler& scheduler, const IConnectionSpecListener& listener) = 0;
    // The records in use failed everywhere: find new ones.
    virtual void requestDetection() = 0;
    // As acquire, for a record that reaches the given gateway address (the same shared
    // object the provider handed out or was given); byDnsName asks for a record that
    // addresses the gateway by its host name.
    virtual void acquireForTarget(const std::shared_ptr<JAddress>& target, bool byDnsName,
                                  jscheduler::IScheduler& scheduler,
                                  const std::shared_ptr<IConnectionSpecListener>& listener) = 0;
};

} // namespace sockets::jinet
