#pragma once
// The reporting half of a stage: each report goes to the host. start and cancel
// are the concrete stage's.

#include "sockets/JScheduler/Stages/IStage.h"

namespace sockets::jscheduler {

class JStageBase : public IStage
{
public:
    JStageBase() = default;
    JStageBase(const JStageBase&) = delete;
    JStageBase& operator=(const JStageBase&) = delete;

    // Without a host the reports go nowhere.
    void reportProgress() override;
    void reportComplete() override;
    void reportFailure(const QvResult& result) override;
    void reportTimeout() override;

    void setHost(IStageHost* host) override { _host = host; }

protected:
    IStageHost* getHost() const { return _host; }

private:
    IStageHost* _host = nullptr;
};

} // namespace sockets::jscheduler
