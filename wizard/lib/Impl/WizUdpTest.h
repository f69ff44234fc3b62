#pragma once
// The UDP test: two UDP test runners side by side, one to the IPv4 address and
// one to the IPv6 address of the DNS name; neither falls back to the other and
// one success is enough. The outcome goes into the regular file and the summary.
// A cancelled test writes no result and never finishes.
//
// Everything runs on the "Wizard" thread.

#include <array>
#include <memory>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"
#include "wizard/lib/Impl/WizTask.h"

namespace sockets::jinet {
class ITestUdpRunner;
}
namespace sockets::jscheduler {
class IStageDirectorListener;
}

class WizUdpTest final : public WizTask
{
public:
    static constexpr uint32 kTimeoutMs = 30000;

    explicit WizUdpTest(std::shared_ptr<IWizTaskHost> host);

    void setServer(const QvString& serverType, const QvString& ipv4Address, const QvString& dnsName,
                   const std::vector<uint32>& ports);
    QvResult execute(sockets::jscheduler::IScheduler& scheduler) override;

    void udpSucceeded();
    void udpFailed(const QvResult& result);

protected:
    void onCancel() override;

private:
    void _checkCompletion();

    QvString _displayName;
    QvString _ipv4Address;
    QvString _dnsName;
    std::vector<uint16> _ports;
    int32 _activeRunners = 0;
    bool _success = false;
    QvResult _result;
    std::array<std::shared_ptr<sockets::jinet::ITestUdpRunner>, 2> _runners;
    std::shared_ptr<sockets::jscheduler::IStageDirectorListener> _runnerListener;
};
