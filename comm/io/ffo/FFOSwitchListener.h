#pragma once
// What the monitor reports to a fail-over agent: a better channel goes to the
// agent's ffoNotify, a switch's performance becomes statistics record 107 (at
// most five per agent). The listener runs the agent under the agent's own
// lock, and the agent detaches it under that lock before it goes.

#include <memory>
#include <mutex>

#include "comm/io/ffo/FFOTypes.h"

namespace comm::io::ffo {

class CFFOAgent;

class FFOSwitchListener final : public IFFOSwitchListener
{
public:
    static constexpr int32 kRecordBudget = 5;

    FFOSwitchListener(CFFOAgent& agent, std::shared_ptr<std::recursive_mutex> agentLock, int64 createdMicroseconds)
        : _lock(std::move(agentLock)), _agent(&agent), _created(createdMicroseconds)
    {
    }

    void detach();
    void ffoNotify(int32 channel) override;
    void switchPerformance(int64 timeMicroseconds, int32 oldChannel, int32 newChannel, int32 beforeOld,
                           int32 beforeNew, int32 afterOld, int32 afterNew) override;

private:
    const std::shared_ptr<std::recursive_mutex> _lock;
    CFFOAgent* _agent;   // guarded by _lock; null once detached
    // The budget is guarded by _lock too.
    const int64 _created;
    int32 _budget = kRecordBudget;
};

// A server listener for servers whose state nobody follows.
class IgnoringServerListener final : public IFFOServerListener
{
public:
    void activeChanged(bool) override {}
    void revoked(int32) override {}
};

} // namespace comm::io::ffo
