#pragma once
// The one outcome of a JStageDirector run: exactly one of these per start.

#include "runtime/Shared/Code/QvResult.h"

namespace sockets::jscheduler {

class IStageDirectorListener
{
public:
    virtual ~IStageDirectorListener() = default;
    virtual void onSuccess() = 0;
    // The failing stage's result, unchanged.
    virtual void onFailed(const QvResult& result) = 0;
    virtual void onCancelled() = 0;
    // The budget ran out, or a stage reported a time-out.
    virtual void onTimeout() = 0;
};

} // namespace sockets::jscheduler
