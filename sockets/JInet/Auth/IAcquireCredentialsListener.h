#pragma once
// How a credentials source answers a request for credentials: exactly one call per
// request, on the requester's scheduler thread.

#include "runtime/Shared/Code/QvResult.h"

namespace sockets::jinet {

class JUserCredentials;

class IAcquireCredentialsListener
{
public:
    virtual ~IAcquireCredentialsListener() = default;
    // Use the logged-on user's own credentials.
    virtual void onSystemCredentials() = 0;
    // Domain, user name and password; the texts are the source's, copy what is kept.
    virtual void onCredentials(const JUserCredentials& credentials) = 0;
    // The user cancelled the prompt.
    virtual void onAcquisitionAborted() = 0;
    virtual void onCredentialsFailed(const QvResult& result) = 0;
    virtual void onCredentialsTimeout() = 0;
};

} // namespace sockets::jinet
