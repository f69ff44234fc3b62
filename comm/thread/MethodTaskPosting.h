#pragma once
// Posting a member function call to a runtime worker thread: each form makes a
// QvMethodTask that calls the method of the target with a copy of the argument
// (a log entry with a level, a compact string, a string) and adds it to the
// worker. The answer is the worker's addTask (eNoError, or eNoMemory when the
// task cannot be made).

#include <memory>
#include <new>

#include "comm/thread/QvMethodTask.h"
#include "runtime/Shared/Debugging/QvLogEntry.h"
#include "runtime/Shared/Strings/QvCompactString.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvWorkerThread.h"

namespace comm::thread {

namespace detail {

template <typename Target, typename... Arguments>
QvResult postMethodTask(QvWorkerThread& worker, const std::shared_ptr<Target>& target,
                        void (Target::*method)(Arguments...), Arguments... arguments)
{
    std::shared_ptr<QvTask> task;
    try {
        task = std::make_shared<QvMethodTask<Target, Arguments...>>(target, method, std::move(arguments)...);
    } catch (const std::bad_alloc&) {
        return QvResult(2004);
    }
    return worker.addTask(std::move(task));
}

} // namespace detail

template <typename Target>
QvResult postMethodTask(QvWorkerThread& worker, const std::shared_ptr<Target>& target,
                        void (Target::*method)(QvLogEntry, int32), const QvLogEntry& entry, int32 value)
{
    return detail::postMethodTask<Target, QvLogEntry, int32>(worker, target, method, entry, value);
}

template <typename Target>
QvResult postMethodTask(QvWorkerThread& worker, const std::shared_ptr<Target>& target,
                        void (Target::*method)(QvCompactString), const QvCompactString& text)
{
    return detail::postMethodTask<Target, QvCompactString>(worker, target, method, text);
}

template <typename Target>
QvResult postMethodTask(QvWorkerThread& worker, const std::shared_ptr<Target>& target,
                        void (Target::*method)(QvString), const QvString& text)
{
    return detail::postMethodTask<Target, QvString>(worker, target, method, text);
}

} // namespace comm::thread
