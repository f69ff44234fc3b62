#pragma once
// A stage that runs a whole HTTP coordinator (its own connect, send and head-read
// steps) inside another coordinator: the wrapped coordinator reports to this stage,
// which passes the received head on and reports to its host.

#include "sockets/JHttp/IHttpListener.h"
#include "sockets/JScheduler/Stages/JStageBase.h"

namespace sockets::jhttp {

class IHttpResponseListener;
class JHttpCoordinatorBase;

class JHttpPreDataStageBase : public jscheduler::JStageBase, public IHttpListener
{
public:
    // The coordinator must outlive the stage; its listener becomes this stage.
    explicit JHttpPreDataStageBase(JHttpCoordinatorBase& coordinator);

    // Not owned; may be null.
    void setResponseListener(IHttpResponseListener* listener) { _responseListener = listener; }

    // Starts the coordinator with the host's remaining milliseconds.
    void start(jscheduler::IScheduler& scheduler) override;
    void cancel() override;

    void onComplete(JHttpResponse& response) override;
    void onFailed(const QvResult& result, JHttpResponse& response) override;
    void onTimedOut() override { reportTimeout(); }

private:
    JHttpCoordinatorBase& _coordinator;
    IHttpResponseListener* _responseListener = nullptr;
    bool _cancelled = false;
};

} // namespace sockets::jhttp
