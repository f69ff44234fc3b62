/*
 * Checks that the spec store validates the LastGood and manual registry records it reads, writes
 * specs back into those keys, and moves legacy records across. It also checks that acquirers
 * waiting for a protocol are answered on their own schedulers and that the listener is called
 * outside the store's lock. Each test works on a fresh fixture: a temporary registry root, a
 * config that points the store at registry storage, and the store itself. setConfig is called
 * before storing or reading. In the legacy test, the registry is filled before setConfig, because
 * the legacy records are moved when setConfig runs.
 */
#include "sockets/JInet/Sniff/JConnectionSpecStore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "runtime/Registry/QvClearEntry.h"
#include "runtime/Registry/QvRegEntry.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Connect/IJInetProtocolAttributes.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetPersistentRegistryStorage.h"
#include "sockets/JInet/Interface/JInetProductConfig.h"
#include "sockets/JInet/Sniff/IPersistSpecProcessor.h"
#include "sockets/JInet/Sniff/ISpecStoreListener.h"
#include "sockets/JInet/Sniff/JStoredSpecRecord.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/SchedulerLoopThread.h"
#include "tests/support/sockets/TestAddresses.h"

namespace sockets::jinet {
namespace {

using jscheduler::IScheduler;
using jscheduler::test::SchedulerLoopThread;
using Value = std::variant<int32, std::u16string>;

// How long waitForCalls and the cache reader wait before the test gives up and checks whatever has
// arrived.
constexpr std::chrono::seconds kPatience{10};

class TestProtocol final : public IJInetProtocolAttributes
{
public:
    explicit TestProtocol(int32 index) : _index(index) {}
    int32 getProtocolIndex() const override { return _index; }
    const QvChar* getName() const override { return u"Orlo"; }

private:
    int32 _index;
};

// Notes each record it is handed with the thread it came on.
class RecordingListener final : public ISpecStoreListener
{
public:
    struct Call
    {
        std::shared_ptr<JConnectionSpec> spec;
        std::thread::id thread;
    };

    // The hook runs before the lock is taken, so it can block or call into the store without
    // holding this listener's mutex.
    void onSpecRecorded(const std::shared_ptr<JConnectionSpec>& spec) override
    {
        if (whileCalled) whileCalled();
        std::lock_guard guard(_lock);
        _calls.push_back(Call{spec, std::this_thread::get_id()});
        _changed.notify_all();
    }

    // The calls once there are at least n of them (fewer after the patience ran out).
    std::vector<Call> waitForCalls(std::size_t n)
    {
        std::unique_lock guard(_lock);
        // The predicate form rechecks the count after spurious wakeups, and also covers calls that
        // were recorded before the wait began.
        _changed.wait_for(guard, kPatience, [&] { return _calls.size() >= n; });
        return _calls;
    }
    std::vector<Call> calls()
    {
        std::lock_guard guard(_lock);
        return _calls;
    }

    // An optional hook that runs at the start of each call, while the store is still inside its
    // notification.
    std::function<void()> whileCalled;

private:
    std::mutex _lock;
    std::condition_variable _changed;
    std::vector<Call> _calls;
};

// Keeps a copy of each record that readManual passes to it, in the order they are passed.
class CollectingVisitor final : public IPersistSpecProcessor
{
public:
    void process(const JStoredSpecRecord& record) override { records.push_back(record); }
    std::vector<JStoredSpecRecord> records;
};

// Builds a spec with only protocol, method, target port and source set; the tests set the proxy
// and history themselves where they need them.
std::shared_ptr<JConnectionSpec> makeSpec(uint8 protocol, uint32 method, uint16 targetPort, int32 source)
{
    auto spec = std::make_shared<JConnectionSpec>();
    spec->protocol = protocol;
    spec->method = method;
    spec->targetPort = targetPort;
    spec->source = source;
    return spec;
}

class JConnectionSpecStoreTest : public ::testing::Test
{
protected:
    JConnectionSpecStoreTest()
    {
        // Registry-backed persistent storage, so the store's reads and writes land under the
        // temporary root and the tests can inspect them through the storage access.
        config.setPersistentStorage(std::make_shared<JInetPersistentRegistryStorage>());
        config.setProductConfig(std::make_shared<JInetProductConfig>(QvClearEntry::kCurrentUser, 1,
                                                                     u"Software/MorvaneInc/Tessarin",
                                                                     u"Software/Vaskel/Tessarin",
                                                                     u"https://www.example.com/", false, true));
    }

    // Opens the per-protocol LastGood key, which is the key that readLastGood and storeSpec use
    // for that protocol index.
    std::shared_ptr<QvRegEntry> lastGood(uint32 index) { return config.getStorageAccess().openLastGoodProto(index); }
    std::shared_ptr<QvRegEntry> manualItem(const char16_t* name)
    {
        return config.getStorageAccess().openManualItem(name);
    }
    // Writes int32 and string values as given. A failed write ends only this helper, but it still
    // marks the test as failed.
    static void write(QvRegEntry& key, const std::vector<std::pair<const char16_t*, Value>>& values)
    {
        for (const auto& [name, value] : values) {
            if (const int32* number = std::get_if<int32>(&value)) {
                ASSERT_TRUE(key.setInt32(name, *number).succeeded());
            } else {
                ASSERT_TRUE(key.setString(name, QvString(std::get<std::u16string>(value).c_str())).succeeded());
            }
        }
    }
    // Returns 0 when the value cannot be read, and names the missing value in the failure message.
    static int32 number(QvRegEntry& key, const char16_t* name)
    {
        int32 value = 0;
        EXPECT_TRUE(key.getInt32(name, value, 0).succeeded()) << qvtest::utf8(name);
        return value;
    }
    static bool has(QvRegEntry& key, const char16_t* name)
    {
        // Counts as present only on an eYes answer, so a failed query counts as absent.
        return key.valueExists(name).getCode() == QvStatus::eYes;
    }

    // Declared first, so it is built before the config and store and destroyed after them.
    qvtest::TemporaryRegistryRoot root;
    JInetConfig config;
    JConnectionSpecStore store;
};

TEST_F(JConnectionSpecStoreTest, LastGoodRecordsAreCheckedAsTheyAreRead)
{
    // One stored LastGood record and what reading it should give. The proxy and source fields
    // default to a direct, LastGood-sourced record.
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char16_t*, Value>> values;
        bool valid;
        JProxyType proxyType = eProxyNone;
        const char* proxyHost = "";
        uint16 proxyPort = 0;
        int32 source = eSpecSourceLastGood;
    };
    // The boundaries checked are Method 1 to 32, TargetPort 1 to 65535, and a proxy method that
    // needs a non-empty Proxy with a non-zero port. A Proto that differs from the key's index
    // fails. "OriginalDetector" 4 reads as CDA, while 7 falls back to LastGood.
    const std::vector<Case> cases = {
        {"direct", {{u"Proto", 1}, {u"Method", 1}, {u"TargetPort", 443}}, true},
        {"Proto of another index", {{u"Proto", 2}, {u"Method", 1}, {u"TargetPort", 443}}, false},
        {"no Proto", {{u"Method", 1}, {u"TargetPort", 443}}, false},
        {"Method 0", {{u"Proto", 1}, {u"Method", 0}, {u"TargetPort", 443}}, false},
        {"Method 33", {{u"Proto", 1}, {u"Method", 33}, {u"TargetPort", 443}}, false},
        {"Method 32", {{u"Proto", 1}, {u"Method", 32}, {u"TargetPort", 443}}, true},
        {"TargetPort 0", {{u"Proto", 1}, {u"Method", 1}, {u"TargetPort", 0}}, false},
        {"TargetPort 70000", {{u"Proto", 1}, {u"Method", 1}, {u"TargetPort", 70000}}, false},
        {"TargetPort 65535", {{u"Proto", 1}, {u"Method", 1}, {u"TargetPort", 65535}}, true},
        {"HTTP proxy without Proxy", {{u"Proto", 1}, {u"Method", 2}, {u"TargetPort", 443}}, false},
        {"HTTP proxy with an empty Proxy",
         {{u"Proto", 1}, {u"Method", 2}, {u"TargetPort", 443}, {u"Proxy", u""}}, false},
        {"HTTP proxy on port 0",
         {{u"Proto", 1}, {u"Method", 2}, {u"TargetPort", 443}, {u"Proxy", u"proxy.corp:0"}}, false},
        {"HTTP proxy",
         {{u"Proto", 1}, {u"Method", 2}, {u"TargetPort", 443}, {u"Proxy", u"proxy.corp:65535"}},
         true, eProxyHttp, "proxy.corp", 65535},
        {"SOCKS proxy on IPv6",
         {{u"Proto", 1}, {u"Method", 4}, {u"TargetPort", 443}, {u"Proxy", u"[::1]:1080"}},
         true, eProxySocks, "::1", 1080},
        {"direct with a stale Proxy",
         {{u"Proto", 1}, {u"Method", 1}, {u"TargetPort", 443}, {u"Proxy", u"proxy.corp:3128"}, {u"ProxySource", 4}},
         true},
        {"source CDA",
         {{u"Proto", 1}, {u"Method", 1}, {u"TargetPort", 443}, {u"OriginalDetector", 4}},
         true, eProxyNone, "", 0, eSpecSourceCda},
        {"source 7",
         {{u"Proto", 1}, {u"Method", 1}, {u"TargetPort", 443}, {u"OriginalDetector", 7}}, true},
    };
    store.setConfig(&config);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The key is deleted before each case, so values from an earlier case (such as Proxy)
        // cannot leak into the next one.
        const std::shared_ptr<QvRegEntry> key = lastGood(1);
        ASSERT_TRUE(key->deleteKey().succeeded());
        write(*key, c.values);

        JStoredSpecRecord record;
        ASSERT_EQ(store.readLastGood(1, record), c.valid);
        // A rejected record leaves the record's contents unspecified, so only accepted cases are
        // compared.
        if (!c.valid) continue;
        EXPECT_EQ(record.protocol, 1);
        EXPECT_EQ(record.proxy.type, c.proxyType);
        EXPECT_EQ(qvtest::utf8(record.proxy.host), c.proxyHost);
        EXPECT_EQ(record.proxy.port, c.proxyPort);
        // ProxySource is expected to read back as 0 in every accepted case, including the direct
        // one with a stale ProxySource of 4.
        EXPECT_EQ(record.proxySource, 0u);
        EXPECT_EQ(record.source, c.source);
    }
}

TEST_F(JConnectionSpecStoreTest, StoredSpecsRoundTripThroughTheirLastGoodKeys)
{
    store.setConfig(&config);
    // A proxied spec found by DNS name through IE and WPAD detection. On reading back, it should
    // give the ByDnsName flag, "host:port" as the proxy string, and the two history bits OR'd into
    // proxySource.
    auto proxied = makeSpec(1, ConnectionSpec::kMethodHttpProxy, 443, eSpecSourceCda);
    proxied->byDnsName = true;
    proxied->proxy.type = eProxyHttp;
    proxied->proxy.host = u"proxy.corp";
    proxied->proxy.port = 3128;
    proxied->history = JDetectorsHistory(JDetectorsHistory::kIE, JDetectorsHistory::kWpad);
    store.storeSpec(proxied);

    JStoredSpecRecord record;
    ASSERT_TRUE(store.readLastGood(1, record));
    EXPECT_EQ(record.method, ConnectionSpec::kMethodHttpProxy);
    EXPECT_EQ(record.targetPort, 443);
    EXPECT_EQ(record.flags, JStoredSpecRecord::kFlagByDnsName);
    EXPECT_EQ(qvtest::utf8(record.proxy.toString()), "proxy.corp:3128");
    EXPECT_EQ(record.proxySource, JDetectorsHistory::kIE | JDetectorsHistory::kWpad);
    EXPECT_EQ(record.source, eSpecSourceCda);

    // A direct spec found by the LastGood reader drops the proxy and keeps the older source.
    store.storeSpec(makeSpec(1, ConnectionSpec::kMethodDirect, 80, eSpecSourceLastGood));
    // Storing a direct spec clears both proxy values from the key rather than leaving them stale.
    EXPECT_FALSE(has(*lastGood(1), u"Proxy"));
    EXPECT_FALSE(has(*lastGood(1), u"ProxySource"));
    ASSERT_TRUE(store.readLastGood(1, record));
    // The earlier CDA source survives because the LastGood-sourced store leaves the existing
    // "OriginalDetector" in place.
    EXPECT_EQ(record.source, eSpecSourceCda);

    // Into a new key, source LastGood writes no "OriginalDetector" and reads back as LastGood.
    store.storeSpec(makeSpec(2, ConnectionSpec::kMethodDirect, 443, eSpecSourceLastGood));
    EXPECT_FALSE(has(*lastGood(2), u"OriginalDetector"));
    ASSERT_TRUE(store.readLastGood(2, record));
    EXPECT_EQ(record.source, eSpecSourceLastGood);
}

TEST_F(JConnectionSpecStoreTest, AManualSpecFillsTheEntriesBelowItWithPlaceholders)
{
    store.setConfig(&config);
    ConnectionSpec manual;
    manual.protocol = 3;
    manual.method = ConnectionSpec::kMethodHttpProxy;
    manual.targetPort = 443;
    manual.proxyType = ConnectionSpec::kProxyHttp;
    manual.proxyHost = u"proxy.corp";
    manual.proxyPort = 8080;
    manual.history = JDetectorsHistory(JDetectorsHistory::kUser, 0);
    // Started as an error, so the check below shows that storeManualSpec itself wrote eNoError.
    QvResult result(QvError::eSomeError);
    store.storeManualSpec(result, manual);
    EXPECT_EQ(result.getCode(), QvError::eNoError);

    // Storing a manual spec also turns on the manual section through its "Enabled" value.
    EXPECT_EQ(number(*config.getStorageAccess().openManual(), u"Enabled"), 1);
    // Protocol 3 is stored at item "0003". The items before it hold Proto -1 as placeholders, so
    // each protocol keeps its own slot.
    for (const char16_t* placeholder : {u"0000", u"0001", u"0002"}) {
        EXPECT_EQ(number(*manualItem(placeholder), u"Proto"), -1) << qvtest::utf8(placeholder);
    }
    const std::shared_ptr<QvRegEntry> entry = manualItem(u"0003");
    QvString host;
    ASSERT_TRUE(entry->getString(u"Host", host, u"").succeeded());
    EXPECT_EQ(qvtest::utf8(host), "0.0.0.0:443");
    EXPECT_EQ(number(*entry, u"OriginalDetector"), eSpecSourceManual);
    EXPECT_EQ(number(*entry, u"Proto"), 3);

    JStoredSpecRecord record;
    ASSERT_TRUE(store.readManual(3, record));
    EXPECT_EQ(record.source, eSpecSourceManual);
    EXPECT_EQ(record.targetPort, 443);
    EXPECT_EQ(qvtest::utf8(record.proxy.toString()), "proxy.corp:8080");
    EXPECT_EQ(record.proxySource, JDetectorsHistory::kUser);
    // Protocol 0 has no stored entry, so reading it fails.
    EXPECT_FALSE(store.readManual(0, record));

    // The visitor sees every valid entry of the protocol, whatever its "OriginalDetector".
    write(*manualItem(u"0004"), {{u"Proto", 3}, {u"Method", 1}, {u"Host", u"0.0.0.0:0"}});
    // Item "0004" has port 0 and is skipped, which leaves "0003" and "0019" as the two valid
    // entries. The second one reads as a manual source even though its "OriginalDetector" is 4.
    write(*manualItem(u"0019"), {{u"Proto", 3}, {u"Method", 16}, {u"Host", u"0.0.0.0:80"}, {u"OriginalDetector", 4}});
    CollectingVisitor visitor;
    EXPECT_TRUE(store.readManual(3, visitor));
    ASSERT_EQ(visitor.records.size(), 2u);
    EXPECT_EQ(visitor.records[1].method, 16u);
    EXPECT_EQ(visitor.records[1].source, eSpecSourceManual);

    ConnectionSpec noProtocol;
    // A default spec has no protocol set, and storing it is rejected with eBadParameter.
    store.storeManualSpec(result, noProtocol);
    EXPECT_EQ(result.getCode(), QvError::eBadParameter);
}

TEST_F(JConnectionSpecStoreTest, LegacyRecordsMoveIntoMissingLastGoodKeysOnly)
{
    const std::shared_ptr<QvRegEntry> legacyRoot = config.getStorageAccess().openLastGood();
    // Legacy records sit as numbered subkeys of the LastGood root, with the protocol in "Proto"
    // and the port in "Host". Here Method 8 is expected to read back as a transparent HTTP proxy.
    write(*legacyRoot->getSubEntry(u"0000"), {{u"Proto", 1}, {u"Method", 8}, {u"Host", u"0.0.0.0:443"}});
    write(*legacyRoot->getSubEntry(u"0001"), {{u"Proto", 2}, {u"Method", 8}, {u"Host", u"0.0.0.0:443"}});
    // Protocol 2 already has its own key, so its legacy record must not overwrite it.
    write(*lastGood(2), {{u"Proto", 2}, {u"Method", 1}, {u"TargetPort", 80}});

    // The move happens here, so all the registry writes above must come first.
    store.setConfig(&config);

    JStoredSpecRecord record;
    ASSERT_TRUE(store.readLastGood(1, record));
    EXPECT_EQ(record.method, ConnectionSpec::kMethodTransparentHttpProxy);
    EXPECT_EQ(record.targetPort, 443);
    ASSERT_TRUE(store.readLastGood(2, record));
    EXPECT_EQ(record.method, ConnectionSpec::kMethodDirect);
    // Moving a record copies it: the legacy subkey still holds its values afterwards.
    EXPECT_EQ(number(*legacyRoot->getSubEntry(u"0000"), u"Proto"), 1);
}

TEST_F(JConnectionSpecStoreTest, WaitingAcquirersAreServedOnTheirOwnSchedulersByTheirProtocolsFirstSpec)
{
    store.setConfig(&config);
    SchedulerLoopThread first(u"acq1");
    SchedulerLoopThread second(u"acq2");
    const TestProtocol protocol1(1);
    auto acquirer1 = std::make_shared<RecordingListener>();
    auto acquirer2 = std::make_shared<RecordingListener>();
    // Each acquirer registers from its own loop thread, so the store records that thread's
    // scheduler for the later answer.
    first.runOnLoop([&](IScheduler& scheduler) { store.acquireSpec(scheduler, protocol1, acquirer1); });
    second.runOnLoop([&](IScheduler& scheduler) { store.acquireSpec(scheduler, protocol1, acquirer2); });
    uint32 method = 0;
    uint32 proxyIpv4 = 0;
    uint16 proxyPort = 0;
    EXPECT_FALSE(store.getCachedSpecSummary(1, method, proxyIpv4, proxyPort));

    qvtest::LogCapture log;
    // A spec for protocol 2 does not answer protocol-1 acquirers. The log line still counts both
    // waiting clients, since the count covers every protocol.
    store.storeSpec(makeSpec(2, ConnectionSpec::kMethodDirect, 443, eSpecSourceCda));
    auto spec1 = makeSpec(1, ConnectionSpec::kMethodHttpProxy, 443, eSpecSourceCda);
    // The proxy has an empty host name but a resolved IPv4 address, and getCachedSpecSummary
    // reports that address together with the port.
    spec1->proxy = JProxyDef(JProxyEndpoint(eProxyHttp, u"", 3128), jscheduler::test::ipv4Of(10, 1, 2, 3), {});
    store.storeSpec(spec1);

    const auto calls1 = acquirer1->waitForCalls(1);
    const auto calls2 = acquirer2->waitForCalls(1);
    ASSERT_EQ(calls1.size(), 1u);
    ASSERT_EQ(calls2.size(), 1u);
    EXPECT_EQ(calls1[0].spec->protocol, 1);
    // The answer arrives on the thread whose scheduler registered the acquirer, not on the storing
    // thread.
    EXPECT_EQ(calls1[0].thread, first.thread);
    EXPECT_EQ(calls2[0].spec->protocol, 1);
    EXPECT_EQ(calls2[0].thread, second.thread);
    EXPECT_EQ(log.count(0, u"Store spec for protocol 2, 2 clients waiting"), 1u);
    EXPECT_EQ(log.count(0, u"Store spec for protocol 1, 2 clients waiting"), 1u);

    ASSERT_TRUE(store.getCachedSpecSummary(1, method, proxyIpv4, proxyPort));
    EXPECT_EQ(method, ConnectionSpec::kMethodHttpProxy);
    EXPECT_EQ(proxyIpv4, jscheduler::test::ipv4Of(10, 1, 2, 3));
    EXPECT_EQ(proxyPort, 3128);

    // Once cached, an acquirer is answered before acquireSpec returns, on its own thread.
    auto late = std::make_shared<RecordingListener>();
    first.runOnLoop([&](IScheduler& scheduler) {
        store.acquireSpec(scheduler, protocol1, late);
        const auto calls = late->calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].thread, std::this_thread::get_id());
    });
    // The first acquirer was served once and then dropped from the waiting list, so storing and
    // acquiring later do not call it again.
    EXPECT_EQ(acquirer1->calls().size(), 1u);
}

TEST_F(JConnectionSpecStoreTest, AnAcquirerThatCancelsIsNeverCalled)
{
    store.setConfig(&config);
    SchedulerLoopThread loop(u"acq");
    const TestProtocol protocol1(1);
    auto cancelling = std::make_shared<RecordingListener>();
    auto staying = std::make_shared<RecordingListener>();
    loop.runOnLoop([&](IScheduler& scheduler) {
        store.acquireSpec(scheduler, protocol1, cancelling);
        store.acquireSpec(scheduler, protocol1, staying);
        // Cancelling happens on the same loop pass as the acquire, before any spec exists.
        store.cancelAcquire(protocol1, *cancelling);
    });

    // The test waits only for the staying acquirer; the cancelled acquirer's task is shown to have
    // done nothing only after the loop has been flushed.
    store.storeSpec(makeSpec(1, ConnectionSpec::kMethodDirect, 443, eSpecSourceCda));
    EXPECT_EQ(staying->waitForCalls(1).size(), 1u);
    // Both tasks were triggered together; the loop has run the withdrawn one by now.
    loop.runOnLoop([](IScheduler&) {});
    EXPECT_TRUE(cancelling->calls().empty());
}

TEST_F(JConnectionSpecStoreTest, TheListenerHearsEveryStoredSpecOutsideTheStoresLock)
{
    store.setConfig(&config);
    RecordingListener listener;
    // Another thread reads the cache while the listener runs: it would wait for a lock
    // the storing thread held. The reader is joined only after storing returned.
    std::future<bool> read;
    bool cacheReadable = false;
    // Runs during the listener call. If the store still held its lock, the reader would block
    // until kPatience ran out, and cacheReadable would stay false.
    listener.whileCalled = [&] {
        read = std::async(std::launch::async, [&] {
            uint32 method = 0;
            uint32 proxyIpv4 = 0;
            uint16 proxyPort = 0;
            // A true result also shows that the cache already holds protocol 3 by the time the
            // listener is called.
            return store.getCachedSpecSummary(3, method, proxyIpv4, proxyPort);
        });
        cacheReadable = read.wait_for(kPatience) == std::future_status::ready && read.get();
    };
    store.setListener(&listener);

    const auto spec = makeSpec(3, ConnectionSpec::kMethodDirect, 443, eSpecSourceCda);
    store.storeSpec(spec);
    const auto calls = listener.calls();
    ASSERT_EQ(calls.size(), 1u);
    // The listener gets a shared_ptr other than the one passed to storeSpec.
    EXPECT_NE(calls[0].spec, spec);
    EXPECT_EQ(calls[0].spec->protocol, 3);
    EXPECT_TRUE(cacheReadable);

    // With the listener cleared, storing again notifies nobody, and the count stays at 1.
    store.setListener(nullptr);
    store.storeSpec(spec);
    EXPECT_EQ(listener.calls().size(), 1u);
}

} // namespace
} // namespace sockets::jinet
