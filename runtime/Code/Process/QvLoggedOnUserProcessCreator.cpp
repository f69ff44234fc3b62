/*
 * Refuses every launch: createProcess reads none of its arguments, leaves created untouched and
 * answers eNotImplemented with a message that the launch is not supported.
 */
#include "runtime/Code/Process/QvLoggedOnUserProcessCreator.h"

QvResult QvLoggedOnUserProcessCreator::createProcess(const QvProcessCreation& /*creation*/,
                                                     platform::process::CreatedProcess& /*created*/)
{
    return QvResult::makeError(QvError::eNotImplemented,
                               u"Launching a process as the logged-on user is not supported on this system",
                               QV_LOCATION);
}
