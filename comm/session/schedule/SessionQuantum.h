#pragma once
// The timed action that runs a session's quantum: bound to one session (held
// weakly, so a quantum never keeps its session alive) or finding it by id in
// the session registry when it runs. A session that has gone is skipped.

#include <memory>

#include "comm/schedule/task/AbstractAction.h"
#include "comm/schedule/task/ITimedTask.h"
#include "comm/session/schedule/IQuantumSession.h"

namespace comm::session::schedule {

class SessionQuantum : public comm::schedule::task::AbstractAction
{
public:
    // Bound to the session.
    explicit SessionQuantum(const std::shared_ptr<IQuantumSession>& session);
    // Found by id in the registry when run.
    SessionQuantum(int64 sessionId, std::weak_ptr<ISessionRegistry> registry);

    // 2028 when cancelled; else the session's quantum when it exists; 2000.
    int32 run() override;
    int64 sessionId() const { return _sessionId; }

private:
    int64 _sessionId;
    std::weak_ptr<IQuantumSession> _session;
    std::weak_ptr<ISessionRegistry> _registry;
    bool _byId;
};

class ISessionTaskFactory
{
public:
    virtual ~ISessionTaskFactory() = default;
    // A one-shot timed task (time in platform µs, fixed-delay mode) over
    // createQuantum: 2000, or the failure of createQuantum (out empty).
    virtual int32 createTask(std::shared_ptr<comm::schedule::task::ITimedTask>& out, int64 sessionId, int64 time) = 0;
    virtual int32 createQuantum(std::shared_ptr<comm::schedule::task::ITaskAction>& out, int64 sessionId) = 0;
};

// Quanta that find their session by id in the registry.
class SessionTaskFactory : public ISessionTaskFactory
{
public:
    explicit SessionTaskFactory(std::weak_ptr<ISessionRegistry> registry = {}) : _registry(std::move(registry)) {}

    int32 createTask(std::shared_ptr<comm::schedule::task::ITimedTask>& out, int64 sessionId, int64 time) override;
    // 2000 with a quantum by id, 2004 when none was made.
    int32 createQuantum(std::shared_ptr<comm::schedule::task::ITaskAction>& out, int64 sessionId) override;

private:
    std::weak_ptr<ISessionRegistry> _registry;
};

// Quanta bound to one session: only for that session's id while it lives.
class SessionQuantumFactory : public SessionTaskFactory
{
public:
    explicit SessionQuantumFactory(const std::shared_ptr<IQuantumSession>& session) : _session(session) {}

    // 2000 with a bound quantum; 2008 (out empty) when the session has gone or
    // has another id; 2004 when none was made.
    int32 createQuantum(std::shared_ptr<comm::schedule::task::ITaskAction>& out, int64 sessionId) override;

private:
    std::weak_ptr<IQuantumSession> _session;
};

} // namespace comm::session::schedule
