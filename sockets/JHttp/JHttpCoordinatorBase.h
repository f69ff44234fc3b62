#pragma once
// Runs one HTTP exchange as stages of a stage director under one time budget and
// reports the outcome to an IHttpListener. Subclasses decide how the connection is
// made and which answers count as success; this base adds the send and head-read
// stages and handles failure, cancel and the budget. Lives on the scheduler thread.

#include <memory>

#include "sockets/JHttp/IHttpListener.h"
#include "sockets/JHttp/IHttpPolicy.h"
#include "sockets/JHttp/IHttpResponseListener.h"
#include "sockets/JHttp/JHttpRequest.h"
#include "sockets/JHttp/JHttpResponse.h"
#include "sockets/JScheduler/JTimeoutHelper.h"
#include "sockets/JScheduler/Stages/IStageDirectorListener.h"
#include "sockets/JScheduler/Stages/JStageDirector.h"

namespace sockets::jscheduler {
class ISocketConnectManager;
}

namespace sockets::jhttp {

class JHttpCoordinatorBase : public jscheduler::JTimeoutHelper,
                             public jscheduler::IStageDirectorListener,
                             public IHttpResponseListener
{
public:
    JHttpCoordinatorBase();
    ~JHttpCoordinatorBase() override;

    void setConnectManager(std::shared_ptr<jscheduler::ISocketConnectManager> manager) { _connectManager = std::move(manager); }
    void setPolicy(std::shared_ptr<IHttpPolicy> policy) { _policy = std::move(policy); }
    // Not owned.
    void setListener(IHttpListener* listener) { _listener = listener; }
    // Idle time-out of the send and head-read stages; 0 = none.
    void setStageTimeout(uint32 ms) { _stageTimeoutMs = ms; }
    JHttpRequest& request() { return _request; }
    JHttpResponse& response() { return _response; }
    // Drops the response's reference to the connection.
    void releaseBody() { _response.setBody(nullptr); }

    virtual void start(jscheduler::IScheduler& scheduler, uint32 budgetMs) = 0;
    // Stops the budget and the director; the listener hears nothing more.
    virtual void cancel();
    // Drops the connection, stops everything, then onFailed to the listener.
    virtual void fail(const QvResult& result);

    void handleTimeout() override;
    void onFailed(const QvResult& result) override { fail(result); }
    void onCancelled() override {}
    void onTimeout() override;
    void onResponse(JHttpResponse& response) override { _response = response; }

protected:
    // A request without method becomes "GET" (logged); the policy is applied (then
    // _hopHost, when set, as "Host"); the send and head-read stages join the
    // director. A request build failure is answered.
    QvResult _addSendReceiveStages();
    // Starts the budget and clears the director's stages.
    void _startBudget(jscheduler::IScheduler& scheduler, uint32 budgetMs);
    // eHTTPError (4004) "HTTP request failed: <code> <reason>".
    void _failWithStatus();
    int32 _remainingMs() const;

    std::shared_ptr<jscheduler::ISocketConnectManager> _connectManager;
    std::shared_ptr<IHttpPolicy> _policy;
    // "Host" of the request in place of the policy's, when not empty.
    QvString _hopHost;
    JHttpRequest _request;
    JHttpResponse _response;
    jscheduler::JStageDirector _director;
    IHttpListener* _listener = nullptr;
    uint32 _stageTimeoutMs = 0;
};

} // namespace sockets::jhttp
