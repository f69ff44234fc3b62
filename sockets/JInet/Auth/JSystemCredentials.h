#pragma once
// The credentials source that stands for the logged-on user's own account: it holds
// nothing and always answers that the user's own credentials are to be used.

#include "sockets/JInet/Auth/ICredentialsSource.h"

namespace sockets::jinet {

class JSystemCredentials final : public ICredentialsSource
{
public:
    // Always true.
    bool hasCredentials(const JCredentialsKey& key, const JCredentialsKey& fallbackKey) override;
    // Both answer onSystemCredentials before returning.
    void getCredentials(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                        IAcquireCredentialsListener& requester) override;
    void acquireCredentials(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                            jscheduler::IScheduler& scheduler, uint32 timeoutMs,
                            IAcquireCredentialsListener& requester) override;
    // Nothing waits, nothing is held: both do nothing.
    void cancel(const JCredentialsKey& key, const JCredentialsKey& fallbackKey, jscheduler::IScheduler& scheduler,
                IAcquireCredentialsListener& requester) override;
    void invalidate(const JCredentialsKey& key, const JCredentialsKey& fallbackKey) override;
};

} // namespace sockets::jinet
