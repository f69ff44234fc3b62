/*
 * Refuses every creation in another session with eNotImplemented and never writes the created
 * process.
 */
#include "runtime/Code/Process/QvSessionProcessCreator.h"

QvResult QvSessionProcessCreator::createProcess(const QvProcessCreation& /*creation*/,
                                                platform::process::CreatedProcess& /*created*/)
{
    QvResult refused = QvResult::makeError(
        QvError::eNotImplemented, u"Launching a process in another session is not supported on this system",
        QV_LOCATION);
    // The session id and the as-user flag (as 1 or 0) are added to the message, so the log shows
    // which request was refused.
    refused.appendMessage(u"session id: %u, as user: %d", _sessionId, _asUser ? 1 : 0);
    return refused;
}
