#pragma once
// One try of the auth-resolving connector: a full connection attempt through the
// proxy with one authentication scheme, one challenge and one source of credentials.
// A prompting stage first asks the user (through the credentials store) and asks
// again, up to five more times, while the proxy refuses what was typed.
//
// Reports to its host: complete when this try did not get through and the next may
// (refused credentials, a prompt cancelled or failed); failed with the attempt's
// result when something other than authentication went wrong (ends the run); timed
// out when its time or the prompt's ran out; failed with eNoError (2000) when it
// connected, after copying its record and extra record into the connector's and
// handing the socket to the connector, which reads that report as success.
//
// Runs on the scheduler thread of start. Held by std::shared_ptr.

#include <memory>

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Auth/IAcquireCredentialsListener.h"
#include "sockets/JInet/Auth/JCredentialsKey.h"
#include "sockets/JInet/Connect/IConnectorListener.h"
#include "sockets/JScheduler/JTimeoutHelper.h"
#include "sockets/JScheduler/Stages/JStageBase.h"

namespace sockets::jinet {

class IAdviseSocket;
class ICredentialsSource;
class JAuthProvider;
class JConnectDirector;
class JConnectionSpec;
struct JSpecAuthInfo;
struct JSpecExtra;

class JSpecAuthStage final : public jscheduler::JStageBase,
                             public jscheduler::JTimeoutHelper,
                             public IAcquireCredentialsListener,
                             public IConnectorListener,
                             public std::enable_shared_from_this<JSpecAuthStage>
{
public:
    static constexpr uint32 kMaxRetries = 5;

    struct Setup
    {
        // The connector's records, overwritten when this stage connects.
        std::shared_ptr<JConnectionSpec> spec;
        std::shared_ptr<JSpecExtra> extra;
        // The authentication record this stage tries; the copied connection record carries it.
        const JSpecAuthInfo* authInfo = nullptr;
        JCredentialsKey realmKey;
        JCredentialsKey proxyKey;
        std::shared_ptr<JAuthProvider> authProvider;
        // The attempt, configured by the connector (target, config, compiler...).
        std::shared_ptr<JConnectDirector> director;
        bool prompt = false;
        // The stage's timer reads it (null: the system clock).
        std::shared_ptr<QvTickClock> tickClock;
        // The connector, told of the socket on success.
        std::weak_ptr<IAdviseSocket> advise;
    };

    // A new stage, wired as its director's listener.
    static std::shared_ptr<JSpecAuthStage> create(Setup setup);
    ~JSpecAuthStage() override;

    void start(jscheduler::IScheduler& scheduler) override;
    void cancel() override;

    // "JSpecAuthStage[auth=<scheme>, cred=<source>]: ".
    const QvString& getLogPrefix() const { return _logPrefix; }

    // --- JTimeoutHelper
    void handleTimeout() override;
    // --- IAcquireCredentialsListener
    void onSystemCredentials() override;
    void onCredentials(const JUserCredentials& credentials) override;
    void onAcquisitionAborted() override;
    void onCredentialsFailed(const QvResult& result) override;
    void onCredentialsTimeout() override;
    // --- IConnectorListener (the stage's director)
    void connected(uint32 cookie, const std::shared_ptr<jscheduler::JSocket>& socket) override;
    void failed(uint32 cookie, const QvResult& result) override;
    void cancelled(uint32 cookie) override;
    void timedOut(uint32 cookie) override;

    explicit JSpecAuthStage(Setup setup);

private:
    class RetryTask;

    void _acquireCredentials();
    void _beginConnection();
    uint32 _remainingMs() const;
    std::shared_ptr<ICredentialsSource> _credentialsSource() const;

    std::shared_ptr<JConnectionSpec> _connectorSpec;
    std::shared_ptr<JSpecExtra> _connectorExtra;
    std::shared_ptr<JConnectionSpec> _spec;
    std::shared_ptr<JSpecExtra> _extra;
    JCredentialsKey _realmKey;
    JCredentialsKey _proxyKey;
    std::shared_ptr<JAuthProvider> _authProvider;
    std::shared_ptr<JConnectDirector> _director;
    bool _prompt = false;
    uint32 _retryCount = 0;
    // Between start and the stage's report or cancel.
    bool _active = false;
    std::weak_ptr<IAdviseSocket> _advise;
    QvString _logPrefix;
};

// The names of the stage's log prefix: "Basic", "Digest", "NTLM", "Kerberos",
// "Negotiate", else empty; "logon" for kind 1, "user" for 2, else "unknown".
const QvChar* authSchemeLogName(int32 scheme);
const QvChar* credentialSourceLogName(int32 credentialKind);

} // namespace sockets::jinet
