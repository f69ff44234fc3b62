#pragma once
// A runtime task named "QvMethodTask" that calls a member function of a target
// with one argument. The target is held weakly: a task that outlives it does
// nothing.

#include <memory>
#include <utility>

#include "runtime/Shared/Threads/QvTask.h"

namespace comm::thread {

template <typename Target, typename Argument>
class QvMethodTask final : public QvTask
{
public:
    using Method = void (Target::*)(Argument);

    QvMethodTask(std::weak_ptr<Target> target, Method method, Argument argument)
        : QvTask(u"QvMethodTask", 0), _target(std::move(target)), _method(method), _argument(std::move(argument))
    {
    }

    void run(QvResult& result, QvThread&) override
    {
        if (const std::shared_ptr<Target> target = _target.lock())
            ((*target).*_method)(std::move(_argument));
        _argument = Argument();
        result = QvResult(2000);
    }

private:
    std::weak_ptr<Target> _target;
    Method _method;
    Argument _argument;
};

} // namespace comm::thread
