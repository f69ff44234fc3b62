#pragma once
// One connect request of a socket provider: acquires a connection record from the record
// provider within a time limit, runs a connect coordinator with it and reports a
// connected socket or a failure code to the requester's listener. When the coordinator
// fails in a way another record may mend (a proxy refused the credentials, or a gateway
// addressed without its host name failed), the record provider is asked again for the
// failing address and the coordinator runs anew within what is left of the limit; each
// of the two retries runs at most once per request, then the failure is reported.
//
// Everything runs on the scheduler thread given to acquire. Held by std::shared_ptr:
// the record provider and the coordinator hold it weakly as their listener.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Connect/IConnectionSpecListener.h"
#include "sockets/JInet/Connect/ISocketConnectionListener.h"
#include "sockets/JInet/Connect/ISocketConnector.h"
#include "sockets/JScheduler/JTimeoutHelper.h"

class QvTickClock;

namespace sockets::jinet {

class IConnectionSpecProvider;
class ISocketConnectListener;
class JAddress;
class JAuthProvider;
class JConnectCoordinatorBase;
class JInetConfig;

class JConnectBinderBase : public jscheduler::JTimeoutHelper,
                           public IConnectionSpecListener,
                           public ISocketConnector,
                           public ISocketConnectionListener,
                           public std::enable_shared_from_this<JConnectBinderBase>
{
public:
    ~JConnectBinderBase() override;

    // Passed on to the coordinator.
    void setVerbose(bool verbose);
    // The requester's name: begins the binder's and the coordinator's log lines.
    void setText(const QvString& text);
    void setConfig(std::shared_ptr<JInetConfig> config);
    void setAuthProvider(std::shared_ptr<JAuthProvider> authProvider);
    void setSpecProvider(std::shared_ptr<IConnectionSpecProvider> specProvider);
    void setListener(std::shared_ptr<ISocketConnectListener> listener) { _listener = std::move(listener); }
    void setNoSsl(bool noSsl);
    void setTcpCreatorFlag(bool flag);

    // A new request: starts the limit, then asks the record provider for a record.
    void acquire(jscheduler::IScheduler& scheduler, uint32 limitMs);
    // As acquire, for a record that reaches the address (by its host name when byDnsName).
    void acquireForTarget(const std::shared_ptr<JAddress>& address, bool byDnsName,
                          jscheduler::IScheduler& scheduler, uint32 limitMs);

    // --- ISocketConnector: stops the limit, withdraws the record request and cancels the
    // coordinator; the listener hears nothing more.
    void cancel() override;

    // --- IConnectionSpecListener.
    void specAcquired(const std::shared_ptr<JConnectionSpec>& spec) override;
    void specFailed(const QvResult& result) override;

    // --- ISocketConnectionListener: the coordinator's outcome.
    void connected(const std::shared_ptr<jscheduler::JSocket>& socket, int32 index) override;
    void connectionFailed(int32 code, int32 index) override;

protected:
    // The tick clock times the limit (null: the system's); the coordinator is the
    // concrete binder's.
    JConnectBinderBase(std::shared_ptr<QvTickClock> tickClock, std::shared_ptr<JConnectCoordinatorBase> coordinator);

    const std::shared_ptr<IConnectionSpecProvider>& getSpecProvider() const { return _specProvider; }
    // The server identity of the address: the fingerprint of its group in the record
    // provider's address pool (none when the pool does not hold it).
    void setServerIdOf(const JAddress& address);

private:
    // The limit ended before a record came: the record request is withdrawn.
    void handleTimeout() override;
    // Asks the record provider for the address within a new limit; the request goes on.
    void requestForTarget(const std::shared_ptr<JAddress>& address, bool byDnsName, jscheduler::IScheduler& scheduler,
                          uint32 limitMs);
    void runWithSpec(const std::shared_ptr<JConnectionSpec>& spec, jscheduler::IScheduler& scheduler, uint32 limitMs);
    void fail(const QvResult& result);
    // The milliseconds left of the limit (0 once it ended).
    uint32 remainingMs() const;

    std::shared_ptr<JConnectCoordinatorBase> _coordinator;
    std::shared_ptr<IConnectionSpecProvider> _specProvider;
    std::shared_ptr<ISocketConnectListener> _listener;
    QvString _text;
    bool _byDnsName = false;
    // The retries this request made.
    struct Retries
    {
        bool credentials = false;
        bool byDnsName = false;
    };
    Retries _retried;
    // Set by cancel and by the report: nothing further reaches the listener.
    bool _finished = false;
};

} // namespace sockets::jinet
