#pragma once
// Helpers of the detecting record provider's tests: a link connect monitor the test
// drives (connected or not, reports on the test's thread, link checks that can be held
// so that the provider's driver waits at a known point), an acquirer that records its
// answers, and a fixture with gateway peers on 127.0.29.x sharing one port, the
// fixture sources, a record store over them and an acquirers' scheduler thread.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Address/JAddress.h"
#include "sockets/JInet/Assembly/JConnSpecProviderCreators.h"
#include "sockets/JInet/Connect/IConnectionSpecListener.h"
#include "sockets/JInet/Connect/JAddressResolver.h"
#include "sockets/JInet/Interface/IJInetLinkConnectMonitor.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Sniff/IJInetLinkConnectListener.h"
#include "sockets/JInet/Sniff/JConnectionSpecStore.h"
#include "tests/sockets/JInet/Sniff/LinkTestSupport.h"
#include "tests/sockets/JInet/Sniff/SniffTestSupport.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/LogCapture.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/SchedulerLoopThread.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet::cda_provider_test {

using link_test::kWaitLimit;
using link_test::waitUntil;

class ScriptedLinkMonitor final : public IJInetLinkConnectMonitor
{
public:
    int32 getServiceId() const override { return JInetServiceId::eLinkConnectMonitor; }
    void setConfig(JInetConfig*) override {}
    void start() override {}
    void addListener(const std::weak_ptr<IJInetLinkConnectListener>& listener) override
    {
        std::lock_guard guard(_lock);
        _listeners.push_back(listener);
    }
    void removeListener(const std::weak_ptr<IJInetLinkConnectListener>& listener) override
    {
        std::lock_guard guard(_lock);
        std::erase_if(_listeners, [&](const auto& held) {
            return !held.owner_before(listener) && !listener.owner_before(held);
        });
    }
    // Notes the calling thread's log name; while held, waits for release first.
    bool isConnected(int32* linkType) override
    {
        QvString threadName;
        QvDebug::getThreadLogName(threadName);
        std::unique_lock guard(_lock);
        _checkThreads.push_back(qvtest::utf8(threadName));
        _changed.notify_all();
        _changed.wait_for(guard, kWaitLimit, [&] { return !_holding; });
        if (linkType != nullptr) *linkType = _connected ? JLinkType::eEthernet : JLinkType::eNotConnected;
        return _connected;
    }

    void setConnected(bool connected)
    {
        std::lock_guard guard(_lock);
        _connected = connected;
    }
    // From now on a link check waits for release.
    void hold()
    {
        std::lock_guard guard(_lock);
        _holding = true;
    }
    void release()
    {
        std::lock_guard guard(_lock);
        _holding = false;
        _changed.notify_all();
    }
    // Whether `count` link checks have begun (waits up to the limit).
    bool waitForChecks(std::size_t count)
    {
        std::unique_lock guard(_lock);
        return _changed.wait_for(guard, kWaitLimit, [&] { return _checkThreads.size() >= count; });
    }
    std::vector<std::string> checkThreads() const
    {
        std::lock_guard guard(_lock);
        return _checkThreads;
    }
    std::size_t listenerCount() const
    {
        std::lock_guard guard(_lock);
        return _listeners.size();
    }

    // Tells every listener, as the monitor's thread would.
    void reportEstablished() { _report([](IJInetLinkConnectListener& l) { l.linkEstablished(JLinkType::eEthernet); }); }
    void reportLost() { _report([](IJInetLinkConnectListener& l) { l.linkLost(); }); }
    void reportRouteChanged() { _report([](IJInetLinkConnectListener& l) { l.defaultRouteChanged(JLinkType::eEthernet); }); }

private:
    template <typename Call>
    void _report(Call call)
    {
        std::lock_guard guard(_lock);
        for (const auto& held : _listeners) {
            if (const auto listener = held.lock()) call(*listener);
        }
    }

    mutable std::mutex _lock;
    std::condition_variable _changed;
    bool _connected = true;
    bool _holding = false;
    std::vector<std::string> _checkThreads;
    std::vector<std::weak_ptr<IJInetLinkConnectListener>> _listeners;
};

class RecordingSpecListener final : public IConnectionSpecListener
{
public:
    void specAcquired(const std::shared_ptr<JConnectionSpec>& spec) override
    {
        std::lock_guard guard(_lock);
        _specs.push_back(spec);
        _threads.push_back(std::this_thread::get_id());
        _changed.notify_all();
    }
    void specFailed(const QvResult&) override
    {
        std::lock_guard guard(_lock);
        ++_failures;
    }

    bool waitForSpecs(std::size_t count)
    {
        std::unique_lock guard(_lock);
        return _changed.wait_for(guard, kWaitLimit, [&] { return _specs.size() >= count; });
    }
    std::size_t count() const
    {
        std::lock_guard guard(_lock);
        return _specs.size();
    }
    std::shared_ptr<JConnectionSpec> spec(std::size_t index) const
    {
        std::lock_guard guard(_lock);
        return _specs.at(index);
    }
    std::thread::id thread(std::size_t index) const
    {
        std::lock_guard guard(_lock);
        return _threads.at(index);
    }
    int failures() const
    {
        std::lock_guard guard(_lock);
        return _failures;
    }

private:
    mutable std::mutex _lock;
    std::condition_variable _changed;
    std::vector<std::shared_ptr<JConnectionSpec>> _specs;
    std::vector<std::thread::id> _threads;
    int _failures = 0;
};

class CdaProviderFixture : public ::testing::Test
{
protected:
    CdaProviderFixture()
    {
        sources.config->setAddressResolver(resolver);
        sources.config->setLinkConnectMonitor(monitor);
        store->setConfig(sources.config.get());
    }
    ~CdaProviderFixture() override
    {
        // The driver threads end before the store and the configuration go.
        for (const auto& provider : providers) provider->stop();
    }

    // 127.0.29.<last> without a host name.
    std::shared_ptr<JAddress> address(uint8 last) const
    {
        return std::make_shared<JAddress>(resolver, QvString(), jscheduler::test::ipv4Of(127, 0, 29, last),
                                          jscheduler::Ipv6Address{});
    }

    std::unique_ptr<qvtest::GatewayPeer> gateway(uint8 last, qvtest::GatewayReply reply) const
    {
        qvtest::GatewayPeerOptions options;
        options.address = "127.0.29." + std::to_string(last);
        options.port = port;
        options.reply = reply;
        return std::make_unique<qvtest::GatewayPeer>(options);
    }

    // A detecting provider from its creator, configured for the port and the
    // addresses (one group), not started; stopped by the fixture.
    std::shared_ptr<IConnectionSpecProvider> makeProvider(const IConnectionSpecProvider::AddressList& addresses)
    {
        JConnSpecProviderOrloCreator creator(false);
        std::shared_ptr<IConnectionSpecProvider> provider = creator.create({port});
        provider->setConfig(sources.config);
        provider->setSpecStore(store);
        provider->setPorts({port});
        if (!addresses.empty()) {
            EXPECT_TRUE(provider->addAddresses(addresses).succeeded());
        }
        providers.push_back(provider);
        return provider;
    }

    // Starts the provider and waits for its first record, asked for while the driver
    // waits in the startup phase's link check: so the request starts no second detection.
    void startAndAwaitFirstRecord(IConnectionSpecProvider& provider)
    {
        const auto first = std::make_shared<RecordingSpecListener>();
        const std::size_t checks = monitor->checkThreads().size();
        monitor->hold();
        provider.start();
        ASSERT_TRUE(monitor->waitForChecks(checks + 1));
        acquirers.runOnLoop([&](jscheduler::IScheduler& scheduler) { provider.acquire(scheduler, first); });
        monitor->release();
        ASSERT_TRUE(first->waitForSpecs(1));
    }

    // The messages of the log that begin with one of the texts, in order.
    std::vector<std::string> linesStartingWith(const std::vector<std::u16string>& starts) const
    {
        std::vector<std::string> lines;
        for (const qvtest::LoggedRecord& record : log.snapshot()) {
            for (const std::u16string& start : starts) {
                if (record.message.starts_with(start)) {
                    lines.push_back(qvtest::utf8(record.message.c_str()));
                    break;
                }
            }
        }
        return lines;
    }

    qvtest::LogCapture log;
    sniff_test::FixtureSources sources;
    jscheduler::test::InjectedNameLookup lookup;
    std::shared_ptr<JAddressResolver> resolver = std::make_shared<JAddressResolver>();
    std::shared_ptr<JConnectionSpecStore> store = std::make_shared<JConnectionSpecStore>();
    std::shared_ptr<ScriptedLinkMonitor> monitor = std::make_shared<ScriptedLinkMonitor>();
    uint16 port = qvtest::pickFreePort("127.0.29.1");
    jscheduler::test::SchedulerLoopThread acquirers{u"acquirers"};
    std::vector<std::shared_ptr<IConnectionSpecProvider>> providers;
};

} // namespace sockets::jinet::cda_provider_test
