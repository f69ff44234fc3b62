/*
 * Logs the wrapped stage's steps at level 1 and then passes each report on to the host. The
 * progress line names the description and the target. The outcome lines also show the stage's
 * one-based position out of the plan's count, read from the host at the moment the stage ends.
 */
#include "sockets/JScheduler/Stages/JDetectStageInterceptor.h"

#include "runtime/Shared/Debugging/QvDebug.h"

namespace sockets::jinet {

JDetectStageInterceptor::JDetectStageInterceptor(const QvString& description, const QvString& target)
    : _description(description), _target(target)
{
}

void JDetectStageInterceptor::stageProgress()
{
    // An empty description only silences the log line; the progress report below still passes on.
    if (_description.getLength() != 0) {
        QvDebug::logMessage(1, u"sockets::jinet::JDetectStageInterceptor::stageProgress()", nullptr,
                            u"Detect: %s to %s", _description.getText(), _target.getText());
    }
    reportProgress();
}

void JDetectStageInterceptor::stageComplete()
{
    _logOutcome(u"sockets::jinet::JDetectStageInterceptor::stageComplete()", u"OK");
    reportComplete();
}

void JDetectStageInterceptor::stageFailed(const QvResult& result)
{
    _logOutcome(u"sockets::jinet::JDetectStageInterceptor::stageFailed()", u"ERR");
    reportFailure(result);
}

void JDetectStageInterceptor::stageTimedOut()
{
    _logOutcome(u"sockets::jinet::JDetectStageInterceptor::stageTimedOut()", u"ERR");
    reportTimeout();
}

void JDetectStageInterceptor::_logOutcome(const QvChar* function, const QvChar* outcome)
{
    // Only the logging is skipped here; each caller still passes its report on after this returns.
    if (_description.getLength() == 0) return;
    uint32 index = 0;
    uint32 count = 0;
    // The host answers; a director gives the running index and the plan's size, so the second of
    // three stages logs 2/3.
    getProgress(index, count);
    QvDebug::logMessage(1, function, nullptr, u"Detect: %s to %s stage %u/%u >%s<", _description.getText(),
                        _target.getText(), index + 1, count, outcome);
}

} // namespace sockets::jinet
