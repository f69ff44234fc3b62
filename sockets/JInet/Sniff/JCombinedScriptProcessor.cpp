/*
 * Fans one script URL out to child processors on a private parallel director and folds their
 * results into one: each proxy is forwarded at once, the children's completeness is combined, and
 * the finish is reported once through _end, which _running guards.
 */
#include "sockets/JInet/Sniff/JCombinedScriptProcessor.h"

namespace sockets::jinet {

JCombinedScriptProcessor::JCombinedScriptProcessor()
{
    _director.setListener(this);
}

JCombinedScriptProcessor::~JCombinedScriptProcessor()
{
    // The listener is detached before cancelling, so cancelling cannot call back into this object
    // while it is being destroyed.
    _director.setListener(nullptr);
    _director.cancel();
}

void JCombinedScriptProcessor::addProcessor(const std::shared_ptr<IScriptProcessor>& processor)
{
    // Children report here rather than to the resolver, so their finishes can be combined.
    processor->setListener(this);
    _processors.push_back(processor);
    _director.addTask(processor->asTask());
}

void JCombinedScriptProcessor::start(jscheduler::IScheduler& scheduler)
{
    _running = true;
    // Reset on each start; any child finishing incomplete clears it, and onFinished reports it.
    _allComplete = true;
    reportStarted();
    const int32 remainingMs = getRemainingMs();
    // A budget already spent (0 or negative) passes 0, not a wrapped unsigned value.
    _director.start(scheduler, remainingMs > 0 ? static_cast<uint32>(remainingMs) : 0);
}

void JCombinedScriptProcessor::cancel()
{
    if (!_running) return;
    _director.cancel();
    _running = false;
    reportFinished(false);
}

void JCombinedScriptProcessor::processorFinished(bool complete)
{
    if (!complete) _allComplete = false;
}

void JCombinedScriptProcessor::proxyFound(const JProxyEndpoint& endpoint, int32 scoreDelta)
{
    reportProxy(endpoint, scoreDelta);
}

void JCombinedScriptProcessor::onFinished(int32)
{
    _end(_allComplete);
}

void JCombinedScriptProcessor::onTimeout()
{
    _end(false);
}

void JCombinedScriptProcessor::_end(bool complete)
{
    // Cancel, timeout and finish can each arrive; only the first while running reports.
    if (!_running) return;
    _running = false;
    reportFinishedAndFinish(complete);
}

} // namespace sockets::jinet
