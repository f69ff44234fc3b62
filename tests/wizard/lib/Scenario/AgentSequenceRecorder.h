#pragma once
// Test helpers of the agent tests: a sequence listener that sums the steps and
// waits for the end, and a plain-text form of a QvString for call records.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "runtime/Shared/Strings/QvString.h"
#include "wizard/lib/Scenario/IScenarioAgent.h"

namespace qvtest {

inline std::string agentText(const QvString& text)
{
    std::string out;
    for (const QvChar* c = text.getText(); *c; ++c) out += static_cast<char>(*c);
    return out;
}

class AgentSequenceRecorder : public IAgentManagerListener
{
public:
    void addSteps(int32 steps) override
    {
        std::lock_guard guard(_lock);
        _steps += steps;
    }
    void finished() override
    {
        std::lock_guard guard(_lock);
        ++_finished;
        _changed.notify_all();
    }
    bool waitFinished()
    {
        std::unique_lock guard(_lock);
        return _changed.wait_for(guard, std::chrono::seconds(10), [&] { return _finished > 0; });
    }
    int finishedCount()
    {
        std::lock_guard guard(_lock);
        return _finished;
    }
    int32 steps()
    {
        std::lock_guard guard(_lock);
        return _steps;
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    int _finished = 0;
    int32 _steps = 0;
};

} // namespace qvtest
