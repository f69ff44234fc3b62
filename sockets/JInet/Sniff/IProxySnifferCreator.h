#pragma once
// Makes the proxy sniffers of one kind. The configuration keeps one creator per
// kind; the detectors ask them for the tasks they run side by side.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jscheduler {
class JParallelTaskBase;
}

namespace sockets::jinet {

class IDirectSnifferListener;
class IScriptSnifferListener;
class JProxySnifferBase;

class IProxySnifferCreator
{
public:
    virtual ~IProxySnifferCreator() = default;

    virtual const QvChar* getName() const = 0;
    // A new sniffer (createSniffer) given the direct listener when it is a direct
    // or the registry sniffer, else the script listener, handed out as the task to
    // run. Answers createSniffer's code; the task stays empty on failure.
    virtual int32 createTask(const std::shared_ptr<IDirectSnifferListener>& directListener,
                             const std::shared_ptr<IScriptSnifferListener>& scriptListener,
                             std::shared_ptr<jscheduler::JParallelTaskBase>& task) = 0;
    // A new sniffer of this creator's kind: eNoError, eNotImplemented for a kind
    // the discovery factory does not build, eNoMemory.
    virtual int32 createSniffer(std::shared_ptr<JProxySnifferBase>& sniffer) = 0;
};

} // namespace sockets::jinet
