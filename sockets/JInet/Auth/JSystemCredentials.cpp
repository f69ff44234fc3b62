/*
 * Answers every credentials request at once with onSystemCredentials, without a key or a stored
 * secret. Keys, scheduler and timeout are ignored, so nothing is ever pending or cached.
 */
#include "sockets/JInet/Auth/JSystemCredentials.h"

#include "sockets/JInet/Auth/IAcquireCredentialsListener.h"

namespace sockets::jinet {

bool JSystemCredentials::hasCredentials(const JCredentialsKey&, const JCredentialsKey&)
{
    return true;
}

void JSystemCredentials::getCredentials(const JCredentialsKey&, const JCredentialsKey&,
                                        IAcquireCredentialsListener& requester)
{
    requester.onSystemCredentials();
}

void JSystemCredentials::acquireCredentials(const JCredentialsKey&, const JCredentialsKey&, jscheduler::IScheduler&,
                                            uint32, IAcquireCredentialsListener& requester)
{
    requester.onSystemCredentials();
}

// No request is ever left pending, so there is nothing to cancel.
void JSystemCredentials::cancel(const JCredentialsKey&, const JCredentialsKey&, jscheduler::IScheduler&,
                                IAcquireCredentialsListener&)
{
}

// No credentials are held, so there is nothing to invalidate.
void JSystemCredentials::invalidate(const JCredentialsKey&, const JCredentialsKey&) {}

} // namespace sockets::jinet
