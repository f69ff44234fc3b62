#pragma once
// Helpers of the connection detection run tests: fixture sources (registry root and
// HOME) with the manual settings and entries, a store over them, names through the
// injected lookup, a scheduler on a clock the test moves, and gateway peers on
// 127.0.28.x sharing one port.

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/Registry/QvRegEntry.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Connect/JAddressResolver.h"
#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"
#include "sockets/JInet/Sniff/JConnectionSpecStore.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/sockets/JInet/Sniff/SniffTestSupport.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/SchedulerTestSupport.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet::cda_test {

using jscheduler::test::ipv4Of;

class CdaFixture : public ::testing::Test
{
protected:
    CdaFixture()
    {
        sources.config->setAddressResolver(resolver);
        store->setConfig(sources.config.get());
    }

    // 127.0.28.<last> without a host name.
    std::shared_ptr<JAddress> address(uint8 last) const
    {
        return std::make_shared<JAddress>(resolver, QvString(), ipv4Of(127, 0, 28, last), jscheduler::Ipv6Address{});
    }

    // A gateway peer on 127.0.28.<last> at the shared port.
    std::unique_ptr<qvtest::GatewayPeer> gateway(uint8 last, qvtest::GatewayReply reply)
    {
        qvtest::GatewayPeerOptions options;
        options.address = "127.0.28." + std::to_string(last);
        options.port = port;
        options.reply = reply;
        return std::make_unique<qvtest::GatewayPeer>(options);
    }

    void setManual(const std::vector<std::pair<const char16_t*, int32>>& values)
    {
        const std::shared_ptr<QvRegEntry> key = sources.config->getStorageAccess().openManual();
        for (const auto& [name, value] : values) ASSERT_TRUE(key->setInt32(name, value).succeeded());
    }

    // A manual entry of the protocol: method, target port and, for a proxy method, "Proxy".
    void writeManualEntry(const char16_t* name, uint32 method, const char16_t* proxy = nullptr)
    {
        const std::shared_ptr<QvRegEntry> key = sources.config->getStorageAccess().openManualItem(name);
        ASSERT_TRUE(key->setInt32(u"Proto", JInetProtocolOrlo::kProtocolIndex).succeeded());
        ASSERT_TRUE(key->setInt32(u"Method", static_cast<int32>(method)).succeeded());
        ASSERT_TRUE(key->setString(u"Host", QvString(u"0.0.0.0:") + QvString(static_cast<uint32>(port))).succeeded());
        if (proxy != nullptr) {
            ASSERT_TRUE(key->setString(u"Proxy", QvString(proxy)).succeeded());
        }
    }

    // Turns the scheduler, each idle turn moving the clock by stepMs, until the
    // condition holds; false after 20 s of real time. With 0 the clock stands still
    // (waits for peers and lookups on other threads cannot spend the budgets).
    template <typename Condition>
    bool turnUntil(Condition condition, uint32 stepMs = 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            scheduler.runOnce(stepMs);
        }
        return true;
    }

    // Turns the scheduler moving the clock by stepMs on every turn, also while
    // sockets wait; false after 20 s of real time.
    template <typename Condition>
    bool turnAdvancingUntil(Condition condition, uint32 stepMs = 20)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            clock->advance(stepMs);
            scheduler.runOnce(stepMs);
        }
        return true;
    }

    uint64 now() const { return clock->getEpochMilliseconds(); }

    qvtest::LogCapture log;
    sniff_test::FixtureSources sources;
    jscheduler::test::InjectedNameLookup lookup;
    std::shared_ptr<JAddressResolver> resolver = std::make_shared<JAddressResolver>();
    std::shared_ptr<JConnectionSpecStore> store = std::make_shared<JConnectionSpecStore>();
    std::shared_ptr<JInetProtocolOrlo> protocol = std::make_shared<JInetProtocolOrlo>(false);
    uint16 port = qvtest::pickFreePort("127.0.28.1");
    std::shared_ptr<jscheduler::test::FakeSchedulerClock> clock =
        std::make_shared<jscheduler::test::FakeSchedulerClock>();
    jscheduler::JScheduler scheduler{clock};
};

} // namespace sockets::jinet::cda_test
