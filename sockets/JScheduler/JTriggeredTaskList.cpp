#include "sockets/JScheduler/JTriggeredTaskList.h"

#include <algorithm>
#include <iterator>

namespace sockets::jscheduler {

void JTriggeredTaskList::add(std::shared_ptr<ISchedulerTask> task, std::shared_ptr<QvEvent> trigger)
{
    // Neither could ever run.
    if (!task || !trigger) return;
    _entries.push_back(Entry{std::move(task), std::move(trigger)});
}

void JTriggeredTaskList::runTriggered(IScheduler& scheduler)
{
    // The marker's node is kept for the next pass; a pass nested in a task's run finds
    // none spare (the outer pass holds it) and makes one.
    if (_spareMarkers.empty()) _spareMarkers.emplace_back();
    _entries.splice(_entries.begin(), _spareMarkers, _spareMarkers.begin());
    const auto position = _entries.begin();
    for (auto next = std::next(position); next != _entries.end(); next = std::next(position)) {
        if (!next->task || next->trigger->isSet().getCode() != QvStatus::eYes) {
            // Another pass's marker, or not triggered: step over it.
            _entries.splice(std::next(next), _entries, position);
            continue;
        }
        const std::shared_ptr<ISchedulerTask> task = std::move(next->task);
        _entries.erase(next);
        task->run(scheduler);
    }
    _spareMarkers.splice(_spareMarkers.end(), _entries, position);
}

void JTriggeredTaskList::removeFirst(const ISchedulerTask* task)
{
    if (task == nullptr) return;
    const auto entry =
        std::find_if(_entries.begin(), _entries.end(), [task](const Entry& item) { return item.task.get() == task; });
    if (entry != _entries.end()) _entries.erase(entry);
}

void JTriggeredTaskList::clear()
{
    _entries.clear();
}

} // namespace sockets::jscheduler
