#pragma once
// Runs the processors of one script URL side by side on a director of its own,
// under what is left of the discovery budget, as one task of the discovery
// director. Their proxies go to its listener (the URL resolver) as they come;
// the listener's processorFinished comes once per start: when all have
// finished (complete when each was), when the budget ran out or when the task
// is cancelled (both incomplete). Runs on the scheduler thread.

#include <memory>
#include <vector>

#include "sockets/JInet/Sniff/JScriptProcessorBase.h"
#include "sockets/JScheduler/IParallelDirectorListener.h"
#include "sockets/JScheduler/JParallelDirector.h"

namespace sockets::jinet {

class JCombinedScriptProcessor final : public JScriptProcessorBase,
                                       public IScriptProcessorListener,
                                       public jscheduler::IParallelDirectorListener
{
public:
    JCombinedScriptProcessor();
    ~JCombinedScriptProcessor() override;

    // Queues the processor on this director; it reports to this processor.
    void addProcessor(const std::shared_ptr<IScriptProcessor>& processor);

    void start(jscheduler::IScheduler& scheduler) override;
    void cancel() override;

    void processorStarted() override {}
    void processorFinished(bool complete) override;
    void proxyFound(const JProxyEndpoint& endpoint, int32 scoreDelta) override;

    void onFinished(int32 flag) override;
    void onTimeout() override;
    void onRoom() override {}

private:
    void _end(bool complete);

    jscheduler::JParallelDirector _director;
    // Kept for this processor's life, so that none goes while its own call runs.
    std::vector<std::shared_ptr<IScriptProcessor>> _processors;
    bool _running = false;
    bool _allComplete = true;
};

} // namespace sockets::jinet
