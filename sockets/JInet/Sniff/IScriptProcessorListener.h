#pragma once
// Hears one script processor: its start, every proxy it finds in the script
// (with the change to the script URL's score that the finder gives it), and its
// end. Called on the scheduler thread of the discovery run.

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Values/JProxyEndpoint.h"

namespace sockets::jinet {

class IScriptProcessorListener
{
public:
    virtual ~IScriptProcessorListener() = default;
    virtual void processorStarted() = 0;
    // complete is false when the script could not be fetched or its processing
    // was cut short (cancel, budget): the URL is then worth processing again.
    virtual void processorFinished(bool complete) = 0;
    virtual void proxyFound(const JProxyEndpoint& endpoint, int32 scoreDelta) = 0;
};

} // namespace sockets::jinet
