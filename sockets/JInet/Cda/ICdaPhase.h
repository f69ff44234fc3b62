#pragma once
// One way of finding connection records for one gateway address: set up, started
// under a budget, and over with exactly one phaseFinished unless stopped first.
// Every record it verifies goes to its result collector. Runs on the scheduler
// thread of start.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

class QvMemBlock;

namespace sockets::jscheduler {
class IScheduler;
}

namespace sockets::jinet {

class ICdaPhaseListener;
class IConnectionSpecStore;
class IJInetProtocol;
class ISpecCollector;
class JAddress;
class JAuthProvider;
class JInetConfig;

class ICdaPhase
{
public:
    virtual ~ICdaPhase() = default;

    virtual void setConfig(std::shared_ptr<JInetConfig> config) = 0;
    virtual void setSpecStore(std::shared_ptr<IConnectionSpecStore> store) = 0;
    virtual void setAuthProvider(std::shared_ptr<JAuthProvider> provider) = 0;
    virtual void setTarget(std::shared_ptr<JAddress> target, std::shared_ptr<QvMemBlock> serverId) = 0;
    // Not owned; outlives the phase's run.
    virtual void setListener(ICdaPhaseListener* listener) = 0;
    // Not owned; outlives the phase's run.
    virtual void setResultCollector(ISpecCollector* collector) = 0;
    virtual void setProtocol(std::shared_ptr<IJInetProtocol> protocol) = 0;
    // Where the phase's candidates come from, for the log.
    virtual QvString getName() const = 0;
    virtual void start(jscheduler::IScheduler& scheduler, uint32 budgetMs) = 0;
    // Ends the run; the listener hears nothing more.
    virtual void stop() = 0;
};

} // namespace sockets::jinet
