#pragma once
// How a waiting credentials request tells its store that its time-out passed. Called
// on the requester's scheduler thread.

namespace sockets::jinet {

class IAcquireCredentialsListener;
struct JCredentialsKey;

class ICredentialsTimeoutListener
{
public:
    virtual ~ICredentialsTimeoutListener() = default;
    virtual void onAcquisitionTimeout(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                                      IAcquireCredentialsListener& requester) = 0;
};

} // namespace sockets::jinet
