#pragma once
// An action that forwards to another action. Without a target it counts as
// cancelled, has type 0 and runs with 2021.

#include <memory>

#include "comm/schedule/task/ITaskAction.h"

namespace comm::schedule::task {

class DelegateAction : public ITaskAction
{
public:
    explicit DelegateAction(std::shared_ptr<ITaskAction> target) : _target(std::move(target)) {}

    int32 run() override;
    int32 type() const override;
    bool isCancelled() const override;
    void cancel() override;

protected:
    std::shared_ptr<ITaskAction> _target;
};

// A delegate that the task's cancel does not reach (the target stays runnable).
class UncancellableAction : public DelegateAction
{
public:
    using DelegateAction::DelegateAction;
    void cancel() override {}
};

} // namespace comm::schedule::task
