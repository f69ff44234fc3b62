#pragma once
// The common part of the authentication sessions: the credentials keys, the request
// to the credentials source and the answers that every scheme handles alike. A scheme
// adds its challenge parsing, its use of the credentials and its further challenges.
//
// Credentials are looked up under the key (credential scheme, realm) and the fallback
// key (credential scheme, target). Runs on the exchange's scheduler thread; the
// credentials source answers getCredentials before it returns.

#include <memory>

#include "sockets/JInet/Auth/IAcquireCredentialsListener.h"
#include "sockets/JInet/Auth/IAuthSession.h"
#include "sockets/JInet/Auth/JCredentialsKey.h"

namespace sockets::jinet {

class ICredentialsSource;

class JAuthSessionBase : public IAuthSession, public IAcquireCredentialsListener
{
public:
    explicit JAuthSessionBase(std::shared_ptr<ICredentialsSource> source) : _source(std::move(source)) {}
    JAuthSessionBase(const JAuthSessionBase&) = delete;
    JAuthSessionBase& operator=(const JAuthSessionBase&) = delete;

    QvResult init(const QvString& target, const QvString& challenge) override;
    void setListener(IAuthListener* listener) override { _listener = listener; }
    // Without a source the listener gets onAuthFailed with eNotInitialized (2007)
    // "No credentials source".
    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs, jhttp::JHttpRequest& request) override;
    void cancel() override;

    // The source's failures and end states, passed on to the listener.
    void onAcquisitionAborted() override;
    void onCredentialsFailed(const QvResult& result) override;
    void onCredentialsTimeout() override;

    JCredentialsKey getKey() const { return {getCredentialScheme(), getRealm()}; }
    JCredentialsKey getFallbackKey() const { return {getCredentialScheme(), _target}; }

protected:
    // The proxy refused what was sent: both keys are invalidated, then onAuthFailed
    // with eNoAccess (2006) "Invalid user credentials for <scheme> authentication".
    void _rejectCredentials();
    // Null once cancelled or before setListener.
    IAuthListener* _getListener() const { return _listener; }
    jhttp::JHttpRequest* _getRequest() const { return _request; }
    // The target given to init (the proxy as "<host> : <port>").
    const QvString& _getTarget() const { return _target; }
    // The scheduler given to start; null before.
    jscheduler::IScheduler* _getScheduler() const { return _scheduler; }

private:
    std::shared_ptr<ICredentialsSource> _source;
    QvString _target;
    IAuthListener* _listener = nullptr;
    jhttp::JHttpRequest* _request = nullptr;
    jscheduler::IScheduler* _scheduler = nullptr;
};

} // namespace sockets::jinet
