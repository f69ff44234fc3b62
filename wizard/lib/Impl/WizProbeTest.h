#pragma once
// The IP-range test: connects to every probe target (at most nine at once, all
// within the budget) through the socket library's probe socket provider and
// reports how many could be reached. It succeeds only when every one of at least
// one target answered; otherwise the result is eSomeError (2001). Targets still
// running when the budget runs out count as failures. The test finishes once.
//
// Everything runs on the "Wizard" thread.

#include <map>
#include <memory>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JScheduler/IParallelDirectorListener.h"
#include "sockets/JScheduler/JIpAddresses.h"
#include "sockets/JScheduler/JParallelDirector.h"
#include "sockets/JScheduler/JSocketAddress.h"
#include "wizard/lib/Impl/WizProbeListParser.h"
#include "wizard/lib/Impl/WizTask.h"

class WizProbeTest final : public WizTask, private sockets::jscheduler::IParallelDirectorListener
{
public:
    static constexpr uint32 kMaxRunningProbes = 9;
    static constexpr int32 kMaxResultLength = 63;

    WizProbeTest(std::shared_ptr<IWizTaskHost> host, uint32 budgetMs);
    ~WizProbeTest() override;

    // Logs (level 3) and leaves out targets whose address is not a dotted IPv4
    // address or repeats one already set.
    void setTargets(const std::vector<WizProbeTarget>& targets, const std::vector<uint32>& ports);
    QvResult execute(sockets::jscheduler::IScheduler& scheduler) override;

    // A probe's end (address in network order).
    void probeResult(sockets::jscheduler::Ipv4Address address, const QvResult& result);
    // A traced socket of the session starts connecting: labels the target's trace.
    void connecting(const sockets::jscheduler::JSocketAddress& address);

protected:
    void onCancel() override;
    void makeSessionInstaller(std::shared_ptr<sockets::jinet::IJInetService>& installer) override;

private:
    struct TargetRecord
    {
        QvString label;
        QvString addressText;
        QvResult result{QvError::eIncomplete};
        std::shared_ptr<WizReportChannel> traceChannel;
    };

    void onFinished(int32 flag) override;
    void onTimeout() override;
    void onRoom() override {}
    void _complete();

    sockets::jscheduler::JParallelDirector _director;
    std::vector<uint16> _ports;
    // Keyed by the address in host order, so that targets run in address order.
    std::map<uint32, TargetRecord> _targets;
    bool _completed = false;
};
