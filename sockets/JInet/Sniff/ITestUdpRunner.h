#pragma once
// The UDP test runner that the host drives (made by service 119): does a
// gateway answer the UDP ping on the first port of a list? One run per runner.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jscheduler {
class IScheduler;
class IStageDirectorListener;
} // namespace sockets::jscheduler

namespace sockets::jinet {

class ITestUdpRunner
{
public:
    // addressMode 0: the IPv4 address; 1: the host name over IPv6.
    static constexpr int32 kByIpv4Address = 0;
    static constexpr int32 kByNameOverIpv6 = 1;

    virtual ~ITestUdpRunner() = default;
    // Connects a UDP socket to the first port and exchanges the ping, under the
    // budget on the scheduler's thread. result: eNoError when the run started;
    // the conversion failure of an address text that is no IPv4 address;
    // eBadParameter (2005) "Empty port list"; eNoMemory (2004). Nothing starts
    // on failure. The listener then hears once, on the scheduler thread:
    // onSuccess, or onFailed with the failing stage's result, or with eTimeout
    // (2024) "UDP connect timed out" when the budget ran out.
    virtual void run(QvResult& result, jscheduler::IScheduler& scheduler, uint32 budgetMs, const QvString& address,
                     const QvString& hostName, const std::vector<uint16>& ports, int32 addressMode,
                     std::shared_ptr<jscheduler::IStageDirectorListener> listener) = 0;
    // Stops the run: the listener hears nothing more.
    virtual void cancel() = 0;
};

} // namespace sockets::jinet
