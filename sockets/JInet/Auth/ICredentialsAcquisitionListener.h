#pragma once
// How a running credentials prompt reports its outcome to the store that started it.
// Called on the prompt's pool thread, without the store's lock held.

#include "runtime/Shared/Code/QvResult.h"

namespace sockets::jinet {

class JUserCredentials;
struct JCredentialsKey;

class ICredentialsAcquisitionListener
{
public:
    virtual ~ICredentialsAcquisitionListener() = default;
    // The user entered credentials; persist tells whether they may be written out.
    virtual void onAcquired(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                            const JUserCredentials& credentials, bool persist) = 0;
    virtual void onCancelled(const JCredentialsKey& key, const JCredentialsKey& fallbackKey) = 0;
    virtual void onFailed(const JCredentialsKey& key, const JCredentialsKey& fallbackKey, const QvResult& result) = 0;
};

} // namespace sockets::jinet
