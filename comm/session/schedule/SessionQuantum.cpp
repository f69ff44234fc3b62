/*
 * Quantum actions that run one session's quantum of work, and the factories that make them. A
 * quantum either holds its session weakly, or holds only the id and looks the session up in a
 * registry at run time. Either way, a session that is gone is skipped quietly. SessionTaskFactory
 * wraps a registry-based quantum in a timed task; SessionQuantumFactory makes quanta only for its
 * one session.
 */
#include "comm/session/schedule/SessionQuantum.h"

#include <new>

#include "comm/schedule/task/TimedTask.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::session::schedule {

using comm::schedule::task::kSessionAction;

SessionQuantum::SessionQuantum(const std::shared_ptr<IQuantumSession>& session)
    : AbstractAction(kSessionAction), _sessionId(session ? session->sessionId() : 0), _session(session), _byId(false)
{
}

SessionQuantum::SessionQuantum(int64 sessionId, std::weak_ptr<ISessionRegistry> registry)
    : AbstractAction(kSessionAction), _sessionId(sessionId), _registry(std::move(registry)), _byId(true)
{
}

int32 SessionQuantum::run()
{
    const int32 cancelled = _checkCancelled();
    // A cancelled action returns the cancellation code without running the session.
    if (qvFailed(cancelled)) return cancelled;
    std::shared_ptr<IQuantumSession> session;
    if (!_byId) {
        session = _session.lock();
    } else if (const auto registry = _registry.lock()) {
        // Because the lookup happens at each run, whichever session the registry holds for the id
        // at that moment gets the quantum.
        session = registry->findSession(_sessionId);
    }
    // runQuantum returns nothing, so run succeeds whenever it was not cancelled.
    if (session) session->runQuantum();
    return QvError::eNoError;
}

int32 SessionTaskFactory::createTask(std::shared_ptr<comm::schedule::task::ITimedTask>& out, int64 sessionId,
                                     int64 time)
{
    out.reset();
    std::shared_ptr<comm::schedule::task::ITaskAction> quantum;
    // The quantum is made first, so a failure there leaves out empty.
    const int32 code = createQuantum(quantum, sessionId);
    if (qvFailed(code)) return code;
    try {
        out = std::make_shared<comm::schedule::task::TimedTask>(quantum, time, 0,
                                                                comm::schedule::task::ITimedTask::kFixedDelay);
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

int32 SessionTaskFactory::createQuantum(std::shared_ptr<comm::schedule::task::ITaskAction>& out, int64 sessionId)
{
    try {
        out = std::make_shared<SessionQuantum>(sessionId, _registry);
    } catch (const std::bad_alloc&) {
        out.reset();
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

int32 SessionQuantumFactory::createQuantum(std::shared_ptr<comm::schedule::task::ITaskAction>& out, int64 sessionId)
{
    out.reset();
    const auto session = _session.lock();
    // An expired session, or an id other than its session's, is refused with eNotFound and out
    // left empty.
    if (!session || session->sessionId() != sessionId) return QvError::eNotFound;
    try {
        out = std::make_shared<SessionQuantum>(session);
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

} // namespace comm::session::schedule
