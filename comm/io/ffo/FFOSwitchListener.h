#pragma once
// What the monitor reports to a fail-over agent: a better channel goes to the
// agent's ffoNotify, a switch's performance becomes statistics record 107 (at
// most five per agent). The agent detaches the listener before it goes; the
// lock keeps it alive while a call runs.

#include <mutex>

#include "comm/io/ffo/FFOTypes.h"

namespace comm::io::ffo {

class CFFOAgent;

class FFOSwitchListener final : public IFFOSwitchListener
{
public:
    static constexpr int32 kRecordBudget = 5;

    FFOSwitchListener(CFFOAgent& agent, int64 createdMicroseconds) : _agent(&agent), _created(createdMicroseconds) {}

    void detach();
    void ffoNotify(int32 channel) override;
    void switchPerformance(int64 timeMicroseconds, int32 oldChannel, int32 newChannel, int32 beforeOld,
                           int32 beforeNew, int32 afterOld, int32 afterNew) override;

private:
    std::mutex _lock;
    CFFOAgent* _agent;   // guarded by _lock; null once detached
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
