#pragma once
// The triggered phase of the scheduler loop: tasks that run once their trigger
// event is set. A pass keeps its position as a marker entry in the list itself,
// just before the next entry to visit: entries can be unlinked (removeTask from
// inside a run) or appended while the list is being walked, and appended ones
// are still reached in the pass.

#include <list>
#include <memory>

#include "runtime/Shared/Threads/QvEvent.h"
#include "sockets/JScheduler/ISchedulerTask.h"

namespace sockets::jscheduler {

class IScheduler;

class JTriggeredTaskList
{
public:
    JTriggeredTaskList() = default;
    JTriggeredTaskList(const JTriggeredTaskList&) = delete;
    JTriggeredTaskList& operator=(const JTriggeredTaskList&) = delete;

    void add(std::shared_ptr<ISchedulerTask> task, std::shared_ptr<QvEvent> trigger);
    // One pass from the first entry to the end: an entry whose trigger is set
    // (consumed when auto-reset) is unlinked, then its task runs. Entries added
    // during the pass are reached in it.
    void runTriggered(IScheduler& scheduler);
    // Unlinks the first entry of the task.
    void removeFirst(const ISchedulerTask* task);
    // Not during a pass.
    void clear();

private:
    // A null task marks the position of a running pass.
    struct Entry
    {
        std::shared_ptr<ISchedulerTask> task;
        std::shared_ptr<QvEvent> trigger;
    };

    std::list<Entry> _entries;
    // Marker entries of earlier passes, for the next one to reuse.
    std::list<Entry> _spareMarkers;
};

} // namespace sockets::jscheduler
