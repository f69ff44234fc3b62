#pragma once
// Verifies one detected candidate by making the full connection of its plan to the
// gateway, ending with the gateway ping, within a budget of at most 30000 ms.
//
// A candidate whose extra record says it was already verified (ping set) is
// reported verified at once, without a connection. A proxy candidate (HTTP or
// transparent) whose proxy already asked for authentication goes straight to the
// auth-resolving connector; one that has not asked yet gets one more attempt through
// that connector when its first attempt fails with eAuthError (4005).
//
// Outcome to the listener, exactly once per start that is not cancelled: verified
// (the extra record's ping is then set), verifyFailed with the attempt's result, or
// verifyTimedOut. cancel reports nothing. One attempt at a time; setSpec and start
// again for the next candidate. Runs on the scheduler thread of start. Held by
// std::shared_ptr (the attempts hold it weakly as their listener).

#include <memory>

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Connect/IConnectorListener.h"
#include "sockets/JScheduler/JTimeoutHelper.h"

class QvMemBlock;

namespace sockets::jinet {

class IConnector;
class ISpecCompiler;
class IVerifySpecListener;
class JAddress;
class JAuthProvider;
class JConnectionSpec;
class JInetConfig;
struct JSpecExtra;

class JSpecVerifier final : public jscheduler::JTimeoutHelper,
                            public IConnectorListener,
                            public std::enable_shared_from_this<JSpecVerifier>
{
public:
    static constexpr uint32 kMaxBudgetMs = 30000;

    // The budget's remaining time reads the tick clock (null: the system clock).
    explicit JSpecVerifier(std::shared_ptr<QvTickClock> tickClock = nullptr);
    ~JSpecVerifier() override;

    // The candidate; an empty extra record counts as one with nothing recorded.
    void setSpec(std::shared_ptr<JConnectionSpec> spec, std::shared_ptr<JSpecExtra> extra);
    void setTarget(std::shared_ptr<JAddress> target, std::shared_ptr<QvMemBlock> serverId);
    void setConfig(std::shared_ptr<JInetConfig> config) { _config = std::move(config); }
    void setSpecCompiler(std::shared_ptr<ISpecCompiler> compiler) { _specCompiler = std::move(compiler); }
    void setAuthProvider(std::shared_ptr<JAuthProvider> provider) { _authProvider = std::move(provider); }
    void setListener(std::weak_ptr<IVerifySpecListener> listener) { _listener = std::move(listener); }

    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs);
    void cancel();

    // The candidate's text in log lines, built by start:
    //   "<protocol> <target>:<port> <dns|ip/6|4>, method=<m> stage=<source> source=[<history>]"
    // with a proxy "[<proxy>(<type><dns|ip/6|4>)]" in place of the addressing part.
    const QvString& getDescription() const { return _description; }

    // --- IConnectorListener
    void connected(uint32 cookie, const std::shared_ptr<jscheduler::JSocket>& socket) override;
    void failed(uint32 cookie, const QvResult& result) override;
    void cancelled(uint32 cookie) override;
    void timedOut(uint32 cookie) override;
    // --- JTimeoutHelper: the whole verification ran out of time.
    void handleTimeout() override;

private:
    void _buildDescription();
    std::shared_ptr<IConnector> _createDirector() const;
    std::shared_ptr<IConnector> _createAuthResolver() const;
    // init, configuration, compiler, provider and this as listener; then started.
    void _startConnector(std::shared_ptr<IConnector> connector);
    std::shared_ptr<IVerifySpecListener> _lockListener() const { return _listener.lock(); }

    std::shared_ptr<JConnectionSpec> _spec;
    std::shared_ptr<JSpecExtra> _extra;
    bool _useAuthResolver = false;
    bool _retryWithAuth = false;
    std::shared_ptr<JAddress> _target;
    std::shared_ptr<QvMemBlock> _serverId;
    std::shared_ptr<JInetConfig> _config;
    std::shared_ptr<ISpecCompiler> _specCompiler;
    std::weak_ptr<IVerifySpecListener> _listener;
    std::shared_ptr<JAuthProvider> _authProvider;
    std::shared_ptr<IConnector> _connector;
    std::shared_ptr<QvTickClock> _tickClock;
    QvString _description;
};

} // namespace sockets::jinet
