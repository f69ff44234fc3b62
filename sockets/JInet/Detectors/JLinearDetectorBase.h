#pragma once
// A detector that runs one plan of stages with its own stage director under a
// 10000 ms budget. The plan gets a TLS stage when the record's port is 443, or when
// the configuration asks for TLS on direct connections and the port is not 80; the
// stages resolve the gateway strictly in the record's form of address (by name or
// literal, IPv4 or IPv6), and each is logged through a detect-stage submitter.
//
// Outcomes: success -> found; time-out -> the connect manager is cancelled (closing the
// socket), failed; a failure goes to stagesFailed, whose default is the same as a
// time-out. Cancel silences the run (the state goes back to idle when it was running).

#include "sockets/JInet/Detectors/JConnectDetectorBase.h"
#include "sockets/JScheduler/Stages/IStageDirectorListener.h"
#include "sockets/JScheduler/Stages/JStageDirector.h"

namespace sockets::jinet {

class JPlanBuilder;

class JLinearDetectorBase : public JConnectDetectorBase, public jscheduler::IStageDirectorListener
{
public:
    static constexpr uint32 kBudgetMs = 10000;

    ~JLinearDetectorBase() override;

    // Logs "Trying <description>", builds the plan and starts it.
    void run(jscheduler::IScheduler& scheduler) override;
    void cancel() override;

    // --- IStageDirectorListener
    void onSuccess() override;
    void onFailed(const QvResult& result) override;
    void onCancelled() override {}
    void onTimeout() override;

protected:
    JLinearDetectorBase();

    // The whole plan: buildBasePlan, then the TLS stage and the ping test as the
    // context asks.
    virtual void buildPlan(JPlanBuilder& builder) = 0;
    // The transport stages of the detector's connection method.
    virtual void buildBasePlan(JPlanBuilder& builder) = 0;
    // The stages failed with the result.
    virtual void stagesFailed(const QvResult& result);
    // The connect manager cancelled, then failed.
    void failAndClose();

private:
    // Whether the plan gets a TLS stage after its transport stages.
    bool _wantsSsl() const;

    jscheduler::JStageDirector _stageDirector;
};

} // namespace sockets::jinet
