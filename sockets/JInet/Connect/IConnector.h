#pragma once
// One connection attempt to one gateway address, answered through an
// IConnectorListener on the scheduler it was started on.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

class QvMemBlock;

namespace sockets::jscheduler {
class IScheduler;
}

namespace sockets::jinet {

class IConnectorListener;
class ISpecCompiler;
class JAddress;
class JAuthProvider;
class JInetConfig;

class IConnector
{
public:
    virtual ~IConnector() = default;

    // The gateway, the cookie handed back in every listener call and the server identity
    // for TLS (may be empty).
    virtual void init(std::shared_ptr<JAddress> target, uint32 cookie, std::shared_ptr<QvMemBlock> serverId) = 0;
    virtual void setAuthProvider(std::shared_ptr<JAuthProvider> authProvider) = 0;
    virtual void setSpecCompiler(std::shared_ptr<ISpecCompiler> compiler) = 0;
    virtual void setConfig(std::shared_ptr<JInetConfig> config) = 0;
    // Held weakly: a listener gone hears nothing.
    virtual void setListener(std::weak_ptr<IConnectorListener> listener) = 0;
    // Runs the attempt under the budget; the listener always hears one outcome, possibly
    // before this returns.
    virtual void start(jscheduler::IScheduler& scheduler, uint32 budgetMs) = 0;
    // While the attempt runs: stops it and the listener hears cancelled.
    virtual void cancel() = 0;
};

} // namespace sockets::jinet
