#pragma once
// Completes one manual proxy candidate: looks the stored proxy's host text up
// (numeric texts answer at once) as a task of the manual detector's director, and
// fills the candidate's proxy with the first IPv4 and IPv6 answers. A name that
// does not resolve ends the task at once and leaves the proxy without an address,
// so the detector drops the candidate.

#include <memory>

#include "sockets/JInet/Values/JProxyEndpoint.h"
#include "sockets/JScheduler/JDnsResolveHelper.h"
#include "sockets/JScheduler/JParallelTaskBase.h"

namespace sockets::jinet {

class JConnectionSpec;

class JManualDetectTask final : public jscheduler::JParallelTaskBase, public jscheduler::JDnsResolveHelper
{
public:
    JManualDetectTask(std::shared_ptr<JConnectionSpec> candidate, const JProxyEndpoint& proxy);

    void start(jscheduler::IScheduler& scheduler) override;
    // Withdraws the lookup; the candidate stays without a proxy address.
    void cancel() override;

    void onQueryDone(const jscheduler::Ipv4List& ipv4, const jscheduler::Ipv6List& ipv6) override;
    void onQueryFailed(const QvResult& result) override;

private:
    const std::shared_ptr<JConnectionSpec> _candidate;
    const JProxyEndpoint _proxy;
    jscheduler::IScheduler* _scheduler = nullptr; // of the start; not owned
};

} // namespace sockets::jinet
