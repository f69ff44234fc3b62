#pragma once
// Runs a download as two stages under one budget: a head stage (a wrapped coordinator
// that connects, sends and reads the head) and a body stage, hosting both itself. The
// head goes to the body stage (to decide the framing) and on to this coordinator;
// trailers are added to the kept response. reset prepares another run.

#include <memory>

#include "sockets/JHttp/IHttpChunkedResponseListener.h"
#include "sockets/JHttp/IHttpResponseListener.h"
#include "sockets/JHttp/JHttpResponse.h"
#include "sockets/JScheduler/JTimeoutHelper.h"
#include "sockets/JScheduler/Stages/IStageHost.h"

namespace sockets::jscheduler {
class ISocketConnectManager;
}

namespace sockets::jhttp {

class IHttpPolicy;
class JHttpCoordinatorBase;
class JHttpPreDataStageBase;
class JHttpRequest;
class JHttpStageReadBodyBase;

class JHttpDataCoordinatorBase : public jscheduler::JTimeoutHelper,
                                 public jscheduler::IStageHost,
                                 public IHttpResponseListener,
                                 public IHttpChunkedResponseListener
{
public:
    // The inner coordinator belongs to the head stage and lives as long.
    JHttpDataCoordinatorBase(std::shared_ptr<JHttpPreDataStageBase> headStage, JHttpCoordinatorBase& inner,
                             std::shared_ptr<JHttpStageReadBodyBase> bodyStage, bool keepBudget);
    ~JHttpDataCoordinatorBase() override;

    void start(jscheduler::IScheduler& scheduler, uint32 budgetMs);
    void cancel();
    void reset();
    JHttpRequest& getRequest();
    void setConnectManager(std::shared_ptr<jscheduler::ISocketConnectManager> manager);
    void setPolicy(std::shared_ptr<IHttpPolicy> policy);
    const JHttpResponse& response() const { return _response; }

    // --- IStageHost
    void stageProgress() override {}
    void stageComplete() override;
    void stageFailed(const QvResult& result) override;
    void stageTimedOut() override;
    int32 getRemainingMs() override;
    void getProgress(uint32& index, uint32& count) override;

    void handleTimeout() override;
    void onResponse(JHttpResponse& response) override { _response = response; }
    void onTrailers(const JHttpHeaderList& trailers) override;

protected:
    virtual void onSuccess() = 0;
    virtual void onFailure(const QvResult& result) = 0;
    virtual void onTimedOut() = 0;

    JHttpResponse _response;

private:
    void _end();

    std::shared_ptr<JHttpPreDataStageBase> _headStage;
    JHttpCoordinatorBase& _inner;
    std::shared_ptr<JHttpStageReadBodyBase> _bodyStage;
    jscheduler::IScheduler* _scheduler = nullptr;
    const bool _keepBudget;
    bool _running = false;
    uint32 _stageIndex = 0;
};

} // namespace sockets::jhttp
