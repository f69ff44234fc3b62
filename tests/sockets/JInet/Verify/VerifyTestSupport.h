#pragma once
// Shared pieces of the verification tests: candidates for the gateway gw.test at
// 127.0.0.2, a record compiler whose plans succeed or fail at once by target port, and
// recorders of what the verifier and the coordinator report.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/ISpecCompiler.h"
#include "sockets/JInet/Connect/JPlanBuilder.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Verify/IVerifyListener.h"
#include "sockets/JInet/Verify/IVerifySpecListener.h"
#include "tests/support/sockets/TestAddresses.h"
#include "tests/support/sockets/TestInetConfig.h"

namespace sockets::jinet::verifytest {

// A CDA candidate of the method on the port; its proxy (type none until a test sets
// one) is 127.0.0.1:3128.
inline std::shared_ptr<JConnectionSpec> candidate(uint32 method, uint16 port)
{
    auto spec = std::make_shared<JConnectionSpec>();
    spec->method = method;
    spec->protocol = 1;
    spec->targetPort = port;
    spec->source = eSpecSourceCda;
    spec->proxy.ipv4 = jscheduler::test::ipv4Of(127, 0, 0, 1);
    spec->proxy.port = 3128;
    return spec;
}

// gw.test with the initial address 127.0.0.2, or the bare address.
inline std::shared_ptr<JAddress> gatewayAddress(bool withName)
{
    return std::make_shared<JAddress>(nullptr, withName ? QvString(u"gw.test") : QvString(),
                                      jscheduler::test::ipv4Of(127, 0, 0, 2), jscheduler::Ipv6Address{});
}

// Builds an empty plan (which connects at once) unless the target port has a failure
// code or is one of the real ports, which get the protocol's real direct plan; counts
// the plans asked for.
class ScriptedPlanCompiler final : public ISpecCompiler
{
public:
    int32 getProtocolIndex() const override { return 1; }
    const QvChar* getName() const override { return u"Orlo"; }
    QvResult compile(JPlanBuilder& builder) override
    {
        ++compiles;
        const uint16 port = builder.getContext().spec->targetPort;
        if (realPorts.count(port) != 0) {
            builder.buildDirectPlan();
            return QvResult(QvError::eNoError);
        }
        const auto found = failures.find(port);
        return found == failures.end() ? QvResult(QvError::eNoError) : QvResult(found->second, u"scripted failure");
    }

    std::map<uint16, int32> failures;
    std::set<uint16> realPorts;
    std::atomic<int> compiles{0};
};

// "verified", "failed:<code>", "timedOut" and "finished", in order.
class VerifyOutcomeRecorder final : public IVerifySpecListener, public IVerifyListener
{
public:
    void verified() override { _add("verified"); }
    void verifyFailed(const QvResult& result) override { _add("failed:" + std::to_string(result.getCode())); }
    void verifyTimedOut() override { _add("timedOut"); }
    void verifyFinished() override { _add("finished"); }

    // The first call (10 s at most; "none" without one).
    std::string waitForFirst()
    {
        std::unique_lock guard(_lock);
        _changed.wait_for(guard, std::chrono::seconds(10), [&] { return !calls.empty(); });
        return calls.empty() ? "none" : calls.front();
    }

    std::vector<std::string> calls; // read once the work has ended

private:
    void _add(std::string call)
    {
        std::lock_guard guard(_lock);
        calls.push_back(std::move(call));
        _changed.notify_all();
    }

    std::mutex _lock;
    std::condition_variable _changed;
};

} // namespace sockets::jinet::verifytest
