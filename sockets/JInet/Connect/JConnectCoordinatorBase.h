#pragma once
// A connect coordinator turns one connection spec and one or more gateway addresses
// into one connected socket within one time budget: it runs a connect director per
// address (each plan ends with the gateway ping), hands on the first socket that
// connects and cancels the rest. The connect request that owns it fills it with the
// setters, starts it and hears the outcome as its ISocketConnectionListener.
//
// The connected socket carries the spec's method, detectors history, source and
// proxy address in its connection record. Every outcome cancels the coordinator
// first, so that nothing of the run (director, timer, semaphore) outlives the report.
//
// Everything runs on the scheduler thread given to start. Held by std::shared_ptr:
// the directors hold it weakly as their listener.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Connect/IConnectorListener.h"
#include "sockets/JScheduler/JTimeoutHelper.h"

class QvMemBlock;
class QvTickClock;

namespace sockets::jscheduler {
class IJSocketCreator;
class IScheduler;
} // namespace sockets::jscheduler

namespace sockets::jinet {

class ISocketConnectionListener;
class ISpecCompiler;
class JAddress;
class JAuthProvider;
class JConnectDirector;
class JConnectionSpec;
class JInetConfig;

class JConnectCoordinatorBase : public jscheduler::JTimeoutHelper,
                                public IConnectorListener,
                                public std::enable_shared_from_this<JConnectCoordinatorBase>
{
public:
    ~JConnectCoordinatorBase() override;

    // Starts the run under the budget. The listener hears exactly one outcome unless
    // the run is cancelled first, possibly before start returns.
    virtual void start(jscheduler::IScheduler& scheduler, uint32 budgetMs) = 0;
    // The address that the caller's index names; null for an index outside the run.
    virtual std::shared_ptr<JAddress> getAddress(int32 index) const = 0;
    // Stops the directors and timers of the run; the listener hears nothing more.
    virtual void cancel() = 0;

    void setConfig(std::shared_ptr<JInetConfig> config) { _config = std::move(config); }
    void setSpec(std::shared_ptr<JConnectionSpec> spec) { _spec = std::move(spec); }
    // Verbose (the default): the connected address is logged.
    void setVerbose(bool verbose) { _verbose = verbose; }
    // Log lines begin with the text and ": " (with nothing for an empty text).
    void setLogPrefix(const QvString& text);
    // Passed to the TCP socket creator that the multi-address coordinator makes.
    void setTcpCreatorFlag(bool flag) { _tcpCreatorFlag = flag; }
    // The server identity for TLS, given to every director.
    void setServerId(std::shared_ptr<QvMemBlock> serverId) { _serverId = std::move(serverId); }
    void setSocketCreator(std::shared_ptr<jscheduler::IJSocketCreator> creator) { _socketCreator = std::move(creator); }
    // The caller runs TLS itself on the connected socket: no TLS stage.
    void setNoSsl(bool noSsl) { _noSsl = noSsl; }
    void setSpecCompiler(std::shared_ptr<ISpecCompiler> compiler) { _specCompiler = std::move(compiler); }
    void setAuthProvider(std::shared_ptr<JAuthProvider> authProvider) { _authProvider = std::move(authProvider); }
    // Held weakly: a listener gone hears nothing.
    void setListener(std::weak_ptr<ISocketConnectionListener> listener) { _listener = std::move(listener); }

    // --- IConnectorListener: the outcomes of the directors, whose cookie is the index.
    // The first connected socket wins: logged when verbose, given the connection
    // record, then the coordinator is cancelled and the socket handed on.
    void connected(uint32 index, const std::shared_ptr<jscheduler::JSocket>& socket) override;
    // Logged only: the coordinator's own budget decides.
    void timedOut(uint32 index) override;
    void cancelled(uint32 index) override;

protected:
    // The tick clock times the budget (null: the system's), so that a test clock moves
    // the budget that directors are given together with the scheduler's timers.
    explicit JConnectCoordinatorBase(std::shared_ptr<QvTickClock> tickClock);

    // Told first when a director connected (before the record and the hand-over).
    virtual void onConnectedAt(int32 index);

    // A director for the address with the coordinator's settings, not yet started;
    // directorVerbose makes it log its start with the prefix.
    std::shared_ptr<JConnectDirector> makeDirector(const std::shared_ptr<JAddress>& address, uint32 index,
                                                   bool directorVerbose);
    // Starts the director with what is left of the budget.
    void startDirector(JConnectDirector& director);
    // Null when none was set or it is gone.
    std::shared_ptr<ISocketConnectionListener> lockListener() const { return _listener.lock(); }
    // The address text for log lines ("" for an index outside the run).
    QvString addressText(int32 index) const;

    const QvString& getLogPrefix() const { return _logPrefix; }
    bool isVerbose() const { return _verbose; }
    bool getTcpCreatorFlag() const { return _tcpCreatorFlag; }
    const std::shared_ptr<JConnectionSpec>& getSpec() const { return _spec; }
    const std::shared_ptr<JInetConfig>& getConfig() const { return _config; }

private:
    QvString _logPrefix;
    std::shared_ptr<ISpecCompiler> _specCompiler;
    std::shared_ptr<JAuthProvider> _authProvider;
    std::shared_ptr<JInetConfig> _config;
    std::weak_ptr<ISocketConnectionListener> _listener;
    bool _verbose = true;
    bool _noSsl = false;
    bool _tcpCreatorFlag = false;
    std::shared_ptr<JConnectionSpec> _spec;
    std::shared_ptr<jscheduler::IJSocketCreator> _socketCreator;
    std::shared_ptr<QvMemBlock> _serverId;
};

} // namespace sockets::jinet
