#pragma once
// Turns one proxy script URL into proxies: a task of a parallel director that
// reports to its processor listener (processorStarted, proxyFound...,
// processorFinished, exactly once each start, also when cancelled). A processor
// made disabled declines every script: it starts and finishes at once.
// Set everything before the task is started.

#include <memory>

#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jscheduler {
class JParallelTaskBase;
}

namespace sockets::jinet {

class IScriptEventListener;
class IScriptProcessorListener;

class IScriptProcessor
{
public:
    virtual ~IScriptProcessor() = default;
    // The script's URL.
    virtual void setUrl(const QvString& url) = 0;
    // The URL whose proxy the script is asked for.
    virtual void setTargetUrl(const QvString& url) = 0;
    // Not owned: it outlives the run.
    virtual void setListener(IScriptProcessorListener* listener) = 0;
    // Optional, not owned.
    virtual void setEventListener(IScriptEventListener* listener) = 0;
    // The processor as the task its director runs.
    virtual std::shared_ptr<jscheduler::JParallelTaskBase> asTask() = 0;
};

} // namespace sockets::jinet
