#pragma once
// One connection attempt: one connection spec to one gateway address, built into a
// plan by the gateway protocol's spec compiler and run by a stage director under a
// budget. It decides whether the plan gets a TLS stage, times the gateway pings and
// notes what it learns in the caller's JSpecExtra.
//
// Outcomes reach the listener with the cookie: connected with the plan's socket (the
// connect manager keeps its reference); failed with a stage's result, or the connection record
// compiler's (eConnectError 4002 "no connection to host" for a method the protocol
// cannot build, without any stage started); cancelled; timedOut. On every outcome but
// success the connect manager is cancelled, which closes the socket.
//
// Everything runs on the scheduler thread given to start. Held by std::shared_ptr;
// a restart clears the plan and builds a new one over the same connect manager.

#include <memory>

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JHttp/IHttpResponseListener.h"
#include "sockets/JInet/Connect/IPingTimeListener.h"
#include "sockets/JInet/Connect/JBaseConnector.h"
#include "sockets/JScheduler/Stages/IStageDirectorListener.h"
#include "sockets/JScheduler/Stages/JStageDirector.h"

namespace sockets::jscheduler {
class IJSocketCreator;
}

namespace sockets::jinet {

class JConnectionSpec;
class JSocketConnectManager;
struct JSpecExtra;

class JConnectDirector final : public JBaseConnector,
                               public jscheduler::IStageDirectorListener,
                               public jhttp::IHttpResponseListener,
                               public IPingTimeListener,
                               public std::enable_shared_from_this<JConnectDirector>
{
public:
    JConnectDirector();
    ~JConnectDirector() override;
    JConnectDirector(const JConnectDirector&) = delete;
    JConnectDirector& operator=(const JConnectDirector&) = delete;

    // The extra record may be empty.
    void setSpec(std::shared_ptr<JConnectionSpec> spec, std::shared_ptr<JSpecExtra> extra);
    // The creator of the plan's sockets.
    void setSocketCreator(std::shared_ptr<jscheduler::IJSocketCreator> creator);
    // The caller runs TLS itself on the connected socket: no TLS stage.
    void setNoSsl(bool noSsl) { _noSsl = noSsl; }
    // The plan ends with the gateway ping test.
    void setPing(bool ping) { _ping = ping; }
    // verbose: the start is logged at level 1 with the prefix.
    void setLogging(bool verbose, const QvString& prefix);

    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs) override;
    void cancel() override;

    const std::shared_ptr<JSocketConnectManager>& getConnectManager() const { return _connectManager; }

    // --- IStageDirectorListener
    void onSuccess() override;
    void onFailed(const QvResult& result) override;
    void onCancelled() override;
    void onTimeout() override;
    // --- IPingTimeListener: the ping times (kind 1) go into the extra record.
    void onPingTime(uint32 measurement, uint64 elapsedMs) override;
    // --- IHttpResponseListener: the challenges of a CONNECT answer go into the extra record.
    void onResponse(jhttp::JHttpResponse& response) override;

private:
    // Whether the plan gets its TLS stage (before the protocol's rule for the method).
    bool _wantsSsl() const;

    std::shared_ptr<JConnectionSpec> _spec;
    std::shared_ptr<JSpecExtra> _extra;
    bool _ping = false;
    bool _noSsl = false;
    bool _verbose = false;
    QvString _logPrefix;
    jscheduler::JStageDirector _stageDirector;
    std::shared_ptr<JSocketConnectManager> _connectManager;
};

} // namespace sockets::jinet
