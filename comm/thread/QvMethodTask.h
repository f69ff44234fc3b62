#pragma once
// A runtime task named "QvMethodTask" that calls a member function of a target
// with copies of its arguments. The target is held weakly: a task that outlives
// it does nothing. The arguments are dropped after the run either way.

#include <memory>
#include <tuple>
#include <utility>

#include "runtime/Shared/Threads/QvTask.h"

namespace comm::thread {

template <typename Target, typename... Arguments>
class QvMethodTask final : public QvTask
{
public:
    using Method = void (Target::*)(Arguments...);

    QvMethodTask(std::weak_ptr<Target> target, Method method, Arguments... arguments)
        : QvTask(u"QvMethodTask", 0), _target(std::move(target)), _method(method), _arguments(std::move(arguments)...)
    {
    }

    void run(QvResult& result, QvThread&) override
    {
        if (const std::shared_ptr<Target> target = _target.lock())
            _call(*target, std::index_sequence_for<Arguments...>());
        _arguments = std::tuple<Arguments...>();
        result = QvResult(2000);
    }

private:
    template <std::size_t... Indexes>
    void _call(Target& target, std::index_sequence<Indexes...>)
    {
        (target.*_method)(std::move(std::get<Indexes>(_arguments))...);
    }

    std::weak_ptr<Target> _target;
    Method _method;
    std::tuple<Arguments...> _arguments;
};

} // namespace comm::thread
