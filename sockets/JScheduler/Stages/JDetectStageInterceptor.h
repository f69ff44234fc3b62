#pragma once
// Logs each step of the wrapped stage at level 1 ("Detect: <description> to
// <target>", and the stage's position with OK or ERR when it ends), then passes
// every report on. With an empty description it logs nothing.

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JScheduler/Stages/JStageInterceptorBase.h"

namespace sockets::jinet {

class JDetectStageInterceptor final : public jscheduler::JStageInterceptorBase
{
public:
    JDetectStageInterceptor(const QvString& description, const QvString& target);

    void stageProgress() override;
    void stageComplete() override;
    void stageFailed(const QvResult& result) override;
    void stageTimedOut() override;

private:
    // "Detect: ... stage <position>/<count> ><outcome><" from the host's progress.
    void _logOutcome(const QvChar* function, const QvChar* outcome);

    QvString _description;
    QvString _target;
};

} // namespace sockets::jinet
