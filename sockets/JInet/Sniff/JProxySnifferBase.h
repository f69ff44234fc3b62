#pragma once
// A proxy sniffer: a parallel task that looks in one place for proxy settings and
// reports what it finds to its listener. Direct sniffers and the registry
// sniffer report to a direct listener, script sniffers to a script listener;
// each kind overrides the setter it uses.

#include <memory>

#include "sockets/JInet/Sniff/IDirectSnifferListener.h"
#include "sockets/JInet/Sniff/IScriptSnifferListener.h"
#include "sockets/JScheduler/JParallelTaskBase.h"

namespace sockets::jinet {

class JProxySnifferBase : public jscheduler::JParallelTaskBase
{
public:
    virtual void setDirectListener(std::shared_ptr<IDirectSnifferListener> /*listener*/) {}
    virtual void setScriptListener(std::shared_ptr<IScriptSnifferListener> /*listener*/) {}
};

} // namespace sockets::jinet
