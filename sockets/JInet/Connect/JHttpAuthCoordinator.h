#pragma once
// Runs one HTTP exchange through a proxy that may ask for authentication: it sends
// the request, and on each 407 hands the proxy's challenge to a session of its
// authenticator and sends the request again with the session's answer, on the same
// connection unless the proxy announced "close", until a 200 or a failure. One budget
// covers every leg. With the drain flag set, the body of the final 200 is read and
// dropped first, and the reported answer says "Content-Length: 0".
//
// Outcomes through the base's IHttpListener: onComplete with the 200; onFailed with
// eAuthError (4005) "No authenticator", "Nested authentication not supported",
// "<scheme> authentication failed", "Authentication aborted"; eHTTPError (4004)
// "HTTP request failed: <code> <reason>" for any other status (401 included); the
// session's own failures (eNoAccess 2006 "Invalid user credentials for <scheme>
// authentication" when the proxy refuses them) and the stages' failures as they come;
// onTimedOut when the budget runs out. Lives on the scheduler thread.

#include <memory>

#include "sockets/JHttp/JHttpCoordinatorBase.h"
#include "sockets/JInet/Auth/IAuthListener.h"

namespace sockets::jinet {

class IAuthFactory;
class IAuthSession;

class JHttpAuthCoordinator final : public jhttp::JHttpCoordinatorBase, public IAuthListener
{
public:
    JHttpAuthCoordinator() = default;
    ~JHttpAuthCoordinator() override;
    JHttpAuthCoordinator(const JHttpAuthCoordinator&) = delete;
    JHttpAuthCoordinator& operator=(const JHttpAuthCoordinator&) = delete;

    // May be empty: a 407 then fails with "No authenticator".
    void setAuthenticator(std::shared_ptr<IAuthFactory> authenticator) { _authenticator = std::move(authenticator); }
    void setDrainFinalBody(bool drain) { _drainFinalBody = drain; }

    // The policy is applied first, so that an authorization header of the first leg
    // follows the policy's headers. With an authenticator its session is asked for the
    // first answer; one that yields no session fails with "<scheme> authentication
    // failed". Without one the request goes out as it is.
    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs) override;
    void cancel() override;
    void fail(const QvResult& result) override;
    void handleTimeout() override;
    // The head of a leg's answer (or the drain of the final body) is complete.
    void onSuccess() override;
    void onTimeout() override;

    void onAuthFailed(const QvResult& result) override { fail(result); }
    void onAuthAborted() override;
    void onAuthorization(const QvString& value) override;
    void onAuthTimedOut() override;

private:
    void _handleChallenge();
    // Clears the stages, drains the final 200's body, then reports it again.
    void _drainBody(int32 length);
    void _startDirector();
    // Withdraws a running session once; it hears nothing more.
    void _cancelSession();
    void _failAuth(const QvChar* text);

    std::shared_ptr<IAuthFactory> _authenticator;
    // Kept until the next start, so that a session that ends the exchange from one of
    // its own calls is not destroyed under it.
    std::shared_ptr<IAuthSession> _session;
    bool _sessionRunning = false;
    jscheduler::IScheduler* _scheduler = nullptr;
    bool _drainFinalBody = false;
    bool _drained = false;
};

} // namespace sockets::jinet
