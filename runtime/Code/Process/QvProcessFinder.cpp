/*
 * Walks the platform's process list through a callback and hands each readable process to the
 * visitor. The same-session test runs before the read error is looked at, so a process in another
 * session is passed over without a line even if it could not be read. Skipped processes collect as
 * eSomeError lines in one result, which is answered only when listing itself succeeded.
 */
#include "runtime/Code/Process/QvProcessFinder.h"

#include "platform/process/ProcessErrors.h"
#include "platform/process/ProcessFinder.h"
#include "runtime/Code/Process/QvProcessManager.h"
#include "runtime/Code/Process/QvProcessVisitor.h"

namespace process = platform::process;

namespace {

// One process left out: its failure's text and "(PID=<id>)" become a line.
void addSkippedProcess(QvResult& result, const QvResult& failure, uint32 processId)
{
    // The code is set again on each skip; each call appends one more line.
    result.setCode(QvError::eSomeError);
    result.appendMessage(u"%s(PID=%u)", failure.getMessage(), processId);
}

} // namespace

QvResult QvProcessFinder::enumerate(QvProcessVisitor& visitor, bool sameSession)
{
    QvResult result(QvError::eNoError);
    const uint32 error = process::enumerateProcesses([&](const process::RunningProcess& running) {
        if (sameSession) {
            const QvResult inSession = _manager.isInCurrentSession(running.processId);
            if (inSession.failed()) {
                addSkippedProcess(result, inSession, running.processId);
                return true;
            }
            // A process outside the session is skipped silently, with no line added.
            if (inSession.getCode() != QvStatus::eYes) return true;
        }
        if (running.readError != process::kErrorSuccess) {
            addSkippedProcess(result, QvResult::fromWin32Error(u"OpenProcess", static_cast<int32>(running.readError)),
                              running.processId);
            return true;
        }
        const QvString name(running.imageName.c_str());
        const QvString path(running.imagePath.c_str());
        // Returning false stops the listing; only eEnd does so, and other visitor results are
        // ignored.
        return visitor.visit(name, path, running.processId).getCode() != QvError::eEnd;
    });
    // A listing failure answers a fresh result, so any lines already collected are lost.
    if (error != process::kErrorSuccess) {
        return QvResult::errorReturned(QvResult::fromWin32Error(u"EnumProcesses", static_cast<int32>(error)),
                                       QV_LOCATION);
    }
    return result;
}
