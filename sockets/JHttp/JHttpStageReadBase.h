#pragma once
// The common part of the stages that read an HTTP response from the plan's socket:
// read readiness, an optional idle time-out restarted on progress, and one end only
// (reports after the first, or after cancel, are dropped).

#include "sockets/JScheduler/JTimeoutHelper.h"
#include "sockets/JScheduler/Stages/JReadingStageBase.h"

namespace sockets::jhttp {

class IHttpResponseListener;

class JHttpStageReadBase : public jinet::JReadingStageBase, public jscheduler::JTimeoutHelper
{
public:
    JHttpStageReadBase() : JReadingStageBase(jinet::JStageKind::eNoKindBits) {}

    // Not owned; may be null.
    void setResponseListener(IHttpResponseListener* listener) { _responseListener = listener; }
    // Idle time-out in milliseconds; 0 = none.
    void setTimeout(uint32 ms) { _idleTimeoutMs = ms; }

    void start(jscheduler::IScheduler& scheduler) override;
    void cancel() override;
    void reportComplete() override;
    void reportFailure(const QvResult& result) override;
    void reportTimeout() override;
    void handleTimeout() override { reportTimeout(); }

protected:
    // Registers for read readiness (eHTTPError 4004 "Failed to register socket for read
    // monitoring" when that fails), then reads what is there.
    void onSocketReady() override;
    void onReadable() override { readAvailable(); }
    virtual void readAvailable() = 0;

    void restartIdleTimeout();
    bool isFinished() const { return _finished; }
    IHttpResponseListener* responseListener() const { return _responseListener; }
    jscheduler::IScheduler* stageScheduler() const { return JConnectorStageBase::getScheduler(); }

private:
    bool _beginEnd();

    IHttpResponseListener* _responseListener = nullptr;
    uint32 _idleTimeoutMs = 0;
    bool _finished = false;
};

} // namespace sockets::jhttp
