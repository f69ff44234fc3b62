#pragma once
// Would start a process in a given terminal-services session, with that
// session's user token (as-user) or with this process's own token moved to
// the session. There is one session here and no other user's token to take,
// so every creation answers eNotImplemented (2018).

#include "runtime/Code/Process/QvProcessCreator.h"

class QvSessionProcessCreator : public QvProcessCreator
{
public:
    QvSessionProcessCreator(uint32 sessionId, bool asUser) : _sessionId(sessionId), _asUser(asUser) {}

    QvResult createProcess(const QvProcessCreation& creation, platform::process::CreatedProcess& created) override;

    uint32 getSessionId() const { return _sessionId; }
    bool isAsUser() const { return _asUser; }

private:
    uint32 _sessionId;
    bool _asUser;
};
