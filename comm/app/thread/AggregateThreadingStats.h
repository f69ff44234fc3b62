#pragma once
// What the pooled threading provider gathers from each of its threads: the
// statistics of the thread's task scheduler.

#include "comm/thread/SchedulerStats.h"

namespace comm::app::thread {

struct AggregateThreadingStats
{
    schedule::SchedulerStats scheduler;

    void add(const AggregateThreadingStats& other) { scheduler.merge(other.scheduler); }
};

} // namespace comm::app::thread
