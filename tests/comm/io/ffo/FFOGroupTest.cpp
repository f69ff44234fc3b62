/*
 * Tests for grouping FFO servers that share an ISP list, and for the registry (CFFOMain) that owns
 * those groups. Each createFFOServer call joins the group keyed by kKey. The group picks one
 * enabled server as active, checks cookies and connections against it, and revokes it on a refusal
 * or a cookie mismatch. Reconnect requests go into the registry's queue, which tests drain with
 * takeReconnects. Time and logging come from InstalledRegistry and LogCapture, so backoff delays
 * and log lines can be checked exactly.
 */
#include "comm/io/ffo/FFOGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/io/ffo/FFOCreators.h"
#include "comm/io/ffo/FFOServer.h"
#include "tests/comm/io/ffo/FFOTestSupport.h"
#include "tests/support/LogCapture.h"

namespace comm::io::ffo {
namespace {

using test_support::FakeConnection;
using test_support::FakeConnectionFactory;
using test_support::InstalledRegistry;

// Keeps every server listener callback as a string, in call order, so a whole sequence can be
// compared with one EXPECT_EQ.
class RecordingServerListener final : public IFFOServerListener
{
public:
    void activeChanged(bool active) override { events.push_back(active ? "active" : "inactive"); }
    // The reason is recorded as a number only. Tests compare it as it stands.
    void revoked(int32 reason) override { events.push_back("revoked " + std::to_string(reason)); }
    std::vector<std::string> events;
};

class CountingMainListener final : public IFFOMainListener
{
public:
    // Counts allGroupsFailed calls so a test can check the registry notified once and not once per
    // address.
    void allGroupsFailed() override { ++calls; }
    int calls = 0;
};

// The shared group key. Every server built by serverLists carries it, so all servers in a test
// land in one group. Log lines pair ispA with the first address and ispB with the second.
const std::vector<QvString> kKey{QvString(u"ispA"), QvString(u"ispB")};

// Builds one server's lists: the shared ISP key, one name, the two given addresses and port 443.
FFOServerList serverLists(const QvChar* first, const QvChar* second)
{
    FFOServerList lists;
    lists.isps = kKey;
    lists.names = {QvString(u"gwA")};
    lists.ips = {QvString(first), QvString(second)};
    lists.ports = {443};
    return lists;
}

// The address each queued reconnect request asks for, as the fake worker sees it.
std::vector<std::u16string> requestedAddresses(CFFOMain& registry)
{
    // Draining the queue here also clears it, so the next call sees only requests made after this
    // one.
    std::vector<std::u16string> addresses;
    for (const auto& request : registry.takeReconnects()) {
        EXPECT_NE(request.factory, nullptr);
        // The static_cast relies on the queued factory being one made by the test support. The
        // EXPECT_EQ below checks it was built for the same address as the request.
        const auto* factory = static_cast<const FakeConnectionFactory*>(request.factory.get());
        EXPECT_EQ(factory->address, request.address);
        addresses.emplace_back(request.address.getText());
    }
    return addresses;
}

class FFOGroupTest : public ::testing::Test
{
protected:
    // Fails the test if creation does not succeed. On failure the returned pointer stays empty.
    std::shared_ptr<FFOServer> server(const QvChar* first, const QvChar* second,
                                      const std::shared_ptr<RecordingServerListener>& listener, bool enabled = true)
    {
        std::shared_ptr<FFOServer> made;
        EXPECT_TRUE(createFFOServer(serverLists(first, second), enabled, listener, made).succeeded());
        return made;
    }
    // Looks the group up again on each call, so a test can see whether the registry still holds
    // it.
    std::shared_ptr<FFOGroup> group()
    {
        std::shared_ptr<FFOGroup> found;
        registry->getGroup(kKey, found);
        return found;
    }

    InstalledRegistry registry;
    std::shared_ptr<RecordingServerListener> firstListener = std::make_shared<RecordingServerListener>();
    std::shared_ptr<RecordingServerListener> secondListener = std::make_shared<RecordingServerListener>();
};

// With no InstalledRegistry in scope, creation reports eNotInitialized with a fixed message.
TEST(FFOServerCreationTest, WithoutARegistryNoServerIsMade)
{
    std::shared_ptr<FFOServer> made;
    const QvResult result =
        createFFOServer(serverLists(u"127.0.60.1", u"127.0.60.2"), true,
                        std::make_shared<RecordingServerListener>(), made);
    EXPECT_EQ(result.getCode(), QvError::eNotInitialized);
    EXPECT_EQ(QvString(result.getMessage()), QvString(u"FFO not initialized"));
}

TEST_F(FFOGroupTest, TheFirstEnabledServerBecomesActiveAndItsAddressesAreQueuedForReconnect)
{
    qvtest::LogCapture log;
    // Created disabled, so the first server joins the group but cannot become active.
    const auto first = server(u"127.0.60.1", u"127.0.60.2", firstListener, false);
    EXPECT_EQ(first->getState(), FFOServer::kDisabled);
    EXPECT_EQ(group()->getState(), 1);
    // The first enabled server becomes active at once, tells its listener, and queues a reconnect
    // for each of its two addresses.
    const auto second = server(u"127.0.60.3", u"127.0.60.4", secondListener);
    EXPECT_EQ(second->getState(), FFOServer::kActive);
    EXPECT_EQ(log.count(1, u"Activating new FFO server: ips=127.0.60.3, 127.0.60.4, isps=ispA, ispB"), 1u);
    EXPECT_EQ(secondListener->events, (std::vector<std::string>{"active"}));
    EXPECT_EQ(requestedAddresses(*registry), (std::vector<std::u16string>{u"127.0.60.3", u"127.0.60.4"}));

    // Enabling the first server does not displace the active second one. It stays in the enabled
    // state.
    first->setEnabled(true);
    EXPECT_EQ(first->getState(), FFOServer::kEnabled);
    // Disabling the active server hands activity to the remaining enabled one. That server's
    // addresses are queued, and the old one hears "inactive".
    second->setEnabled(false);
    EXPECT_EQ(first->getState(), FFOServer::kActive);
    EXPECT_EQ(second->getState(), FFOServer::kDisabled);
    EXPECT_EQ(secondListener->events, (std::vector<std::string>{"active", "inactive"}));
    EXPECT_EQ(requestedAddresses(*registry), (std::vector<std::u16string>{u"127.0.60.1", u"127.0.60.2"}));
}

TEST_F(FFOGroupTest, TheFirstCookieIsKeptAndADifferentOneIsRefused)
{
    const auto active = server(u"127.0.60.1", u"127.0.60.2", firstListener);
    qvtest::LogCapture log;
    // The first cookie seen is stored and accepted. That log line comes only once.
    EXPECT_TRUE(active->checkCookie(77));
    EXPECT_EQ(log.count(0, u"Setting cookie for active server: cookie=77, ips=127.0.60.1, 127.0.60.2, isps=ispA, ispB"),
              1u);
    log.clear();
    // Repeating the stored cookie passes without logging anything.
    EXPECT_TRUE(active->checkCookie(77));
    EXPECT_TRUE(log.records().empty());
    // Any other cookie is refused. The stored one stays 77, as the log shows.
    EXPECT_FALSE(active->checkCookie(78));
    EXPECT_EQ(log.count(0, u"Cookie for active server differs: old=77, new=78, ips=127.0.60.1, 127.0.60.2, "
                           u"isps=ispA, ispB"),
              1u);
}

TEST_F(FFOGroupTest, FailuresOnOneAddressDoubleTheReconnectDelayUpToSixtySeconds)
{
    const auto active = server(u"127.0.60.1", u"127.0.60.2", firstListener);
    // Clears the activation requests so that only backoff reconnects are seen later.
    registry->takeReconnects();
    qvtest::LogCapture log;
    std::vector<int> delays;
    for (int i = 0; i < 7; ++i) {
        // Each failure on the same address doubles its delay from 2 s, and the delay is capped at
        // 60: 2, 4, 8, 16, 32, then 32×2=64 clamps to 60, twice.
        group()->failed(kKey[0], QvString(u"127.0.60.1"), QvError::eIOError, 0);
        FFOGroup::AddressState state;
        ASSERT_TRUE(group()->addressState(kKey[0], state));
        delays.push_back(state.delaySeconds);
    }
    EXPECT_EQ(delays, (std::vector<int>{2, 4, 8, 16, 32, 60, 60}));
    EXPECT_EQ(log.count(0, u"Preparing to reconnect to ispA [127.0.60.1] after 2 seconds"), 1u);
    EXPECT_EQ(log.count(0, u"Preparing to reconnect to ispA [127.0.60.1] after 60 seconds"), 2u);
    EXPECT_EQ(log.count(1, u"Connection failed for FFO server address: ispA [127.0.60.1]"), 7u);

    // The first reconnect is due after 2 s and goes to the worker's queue.
    registry.advanceSeconds(1);
    // The seven failures do not push back the reconnect first scheduled 2 s out. After 1 s nothing
    // is queued yet.
    EXPECT_TRUE(registry->takeReconnects().empty());
    registry.advanceSeconds(1);
    EXPECT_EQ(requestedAddresses(*registry), (std::vector<std::u16string>{u"127.0.60.1"}));
    EXPECT_EQ(log.count(0, u"Reconnecting to FFO server address: ispA [127.0.60.1]"), 1u);
}

TEST_F(FFOGroupTest, ARefusalOfTheActiveAddressRevokesTheServerAndActivatesTheNext)
{
    // Both refusal codes must take the same path, so the test runs once for each.
    for (const int32 refusal : {QvError::eEnd, QvError::eBadProtocol}) {
        SCOPED_TRACE(refusal);
        auto firstEvents = std::make_shared<RecordingServerListener>();
        auto secondEvents = std::make_shared<RecordingServerListener>();
        auto first = server(u"127.0.60.1", u"127.0.60.2", firstEvents);
        auto second = server(u"127.0.60.3", u"127.0.60.4", secondEvents);
        registry->takeReconnects();
        qvtest::LogCapture log;
        group()->failed(kKey[1], QvString(u"127.0.60.2"), refusal, 0);
        EXPECT_EQ(log.count(1, u"FFO connection refused at: ispB [127.0.60.2]"), 1u);
        EXPECT_EQ(log.count(0, u"Revoke active FFO server: ips=127.0.60.1, 127.0.60.2, isps=ispA, ispB"), 1u);
        EXPECT_EQ(log.count(0, u"Remove server [127.0.60.1, 127.0.60.2] for group [ispA, ispB]"), 1u);
        // The revoked server hears "inactive" before "revoked". It then leaves the group, and the
        // next server takes over and queues its addresses.
        EXPECT_EQ(firstEvents->events, (std::vector<std::string>{"active", "inactive", "revoked 0"}));
        EXPECT_EQ(first->getState(), FFOServer::kNotInGroup);
        EXPECT_EQ(second->getState(), FFOServer::kActive);
        EXPECT_EQ(requestedAddresses(*registry), (std::vector<std::u16string>{u"127.0.60.3", u"127.0.60.4"}));
        // An address of another server is not the active one's.
        group()->failed(kKey[1], QvString(u"127.0.60.2"), QvError::eIOError, 0);
        EXPECT_EQ(log.count(1, u"FFO connection failed, but not for active server: ispB [127.0.60.2] - ignoring"), 1u);
        // Dropping both servers empties the registry, so the next loop pass starts with a new
        // group.
        second.reset();
        first.reset();
        EXPECT_EQ(registry->groupCount(), 0u);
    }
}

TEST_F(FFOGroupTest, AnEstablishedConnectionWithAWrongCookieIsClosedAndItsServerRevoked)
{
    const auto first = server(u"127.0.60.1", u"127.0.60.2", firstListener);
    const auto second = server(u"127.0.60.3", u"127.0.60.4", secondListener);
    registry->takeReconnects();
    const auto accepted = std::make_shared<FakeConnection>();
    const auto refused = std::make_shared<FakeConnection>();
    // Cookie 5 on the active server's address is stored. The connection stays open and is counted
    // by the registry.
    group()->established(kKey[0], QvString(u"127.0.60.1"), 5, accepted);
    EXPECT_EQ(accepted->closed, 0);
    EXPECT_EQ(registry->connectionCount(), 1u);
    EXPECT_EQ(group()->allAddressesIdle(), QvStatus::eNo);

    qvtest::LogCapture log;
    // Cookie 6 differs from the stored 5. The new connection is closed and the active server is
    // revoked, and the server's open connection goes with it.
    group()->established(kKey[1], QvString(u"127.0.60.2"), 6, refused);
    EXPECT_EQ(log.count(1, u"FFO connection established, but cookie differs: ispB [127.0.60.2] - dropping"), 1u);
    EXPECT_EQ(refused->closed, 1);
    EXPECT_EQ(accepted->closed, 1); // dropped with the revoked server
    EXPECT_EQ(registry->connectionCount(), 0u);
    EXPECT_EQ(firstListener->events, (std::vector<std::string>{"active", "inactive", "revoked 1"}));
    EXPECT_EQ(second->getState(), FFOServer::kActive);
    EXPECT_EQ(requestedAddresses(*registry), (std::vector<std::u16string>{u"127.0.60.3", u"127.0.60.4"}));
}

TEST_F(FFOGroupTest, ConnectionsThatAreNotTheActiveServersAreClosed)
{
    const auto active = server(u"127.0.60.1", u"127.0.60.2", firstListener);
    // One case has a key that is not in any group. The other has a known key with an address the
    // active server lacks. Each is closed and logged at its own level.
    const struct
    {
        const QvChar* key;
        const QvChar* address;
        int level;
        const QvChar* line;
    } cases[] = {
        {u"ispC", u"127.0.60.1", 3, u"Connected to unknown FFO server address: ispC [127.0.60.1]"},
        {u"ispA", u"127.0.60.9", 1,
         u"FFO connection established, but not for active server: ispA [127.0.60.9] - dropping"},
    };
    for (const auto& entry : cases) {
        qvtest::LogCapture log;
        const auto connection = std::make_shared<FakeConnection>();
        group()->established(QvString(entry.key), QvString(entry.address), 1, connection);
        EXPECT_EQ(connection->closed, 1);
        EXPECT_EQ(log.count(entry.level, entry.line), 1u);
    }
    EXPECT_EQ(active->getState(), FFOServer::kActive);
}

TEST_F(FFOGroupTest, WhenEveryAddressIsIdleTheGroupFailsAndTheRegistryListenersHear)
{
    const auto listener = std::make_shared<CountingMainListener>();
    registry->addListener(listener);
    const auto active = server(u"127.0.60.1", u"127.0.60.2", firstListener);
    // Gives one address a live connection. reconnectAll then queues requests for all addresses,
    // and those requests are drained.
    group()->established(kKey[0], QvString(u"127.0.60.1"), 5, std::make_shared<FakeConnection>());
    group()->reconnectAll();
    registry->takeReconnects();
    // One address failing is not enough, because the other is not idle yet.
    group()->failed(kKey[0], QvString(u"127.0.60.1"), QvError::eIOError, 0);
    EXPECT_FALSE(group()->isFailed());
    // Once both addresses have failed, every address is idle. The group marks itself failed and
    // the registry calls allGroupsFailed once. The last argument is a delay from the caller.
    group()->failed(kKey[1], QvString(u"127.0.60.2"), QvError::eIOError, 5);
    EXPECT_TRUE(group()->isFailed());
    EXPECT_EQ(listener->calls, 1);
    FFOGroup::AddressState state;
    ASSERT_TRUE(group()->addressState(kKey[1], state));
    EXPECT_TRUE(state.pending);
    EXPECT_EQ(state.delaySeconds, 0); // the caller's delay was used
}

TEST_F(FFOGroupTest, RemovingTheLastServerOfAGroupWithoutMonitorsRemovesTheGroup)
{
    auto first = server(u"127.0.60.1", u"127.0.60.2", firstListener);
    auto second = server(u"127.0.60.3", u"127.0.60.4", secondListener);
    EXPECT_EQ(registry->groupCount(), 1u);
    // The group survives while any server remains, and the remaining one stays active.
    first.reset();
    EXPECT_EQ(registry->groupCount(), 1u);
    EXPECT_EQ(second->getState(), FFOServer::kActive);
    // With no servers and no monitors left, the registry drops the group.
    second.reset();
    EXPECT_EQ(registry->groupCount(), 0u);
}

TEST_F(FFOGroupTest, TheSettingIsStoredBetweenOneAndThirty)
{
    const auto active = server(u"127.0.60.1", u"127.0.60.2", firstListener);
    // A new group reports a setting of 1.
    EXPECT_EQ(group()->getSetting(), 1u);
    const struct
    {
        uint32 value;
        int32 result;
        uint32 stored;
    } cases[] = {{0, 2005, 1}, {1, 2000, 1}, {17, 2000, 17}, {30, 2000, 30}, {31, 2000, 30}, {0xffffffff, 2000, 30}};
    for (const auto& entry : cases) {
        EXPECT_EQ(group()->setSetting(entry.value), entry.result) << entry.value;
        EXPECT_EQ(group()->getSetting(), entry.stored) << entry.value;
    }
    // The channel count matches the two ISPs in kKey.
    EXPECT_EQ(group()->getChannelCount(), 2);
    EXPECT_EQ(group()->notImplemented(), QvError::eNotImplemented);
    const auto observer = std::make_shared<IFFOGroupObserver>();
    // Removing an observer that was never added reports eNotFound. Adding the same observer twice
    // is refused.
    EXPECT_EQ(group()->removeObserver(observer), QvError::eNotFound);
    EXPECT_EQ(group()->addObserver(observer), QvError::eNoError);
    EXPECT_EQ(group()->addObserver(observer), QvError::eBadParameter);
}

TEST(CFFOMainTest, TheVisitingOrderSpreadsTheGroupsOverOneSecond)
{
    InstalledRegistry registry;
    const int64 start = registry.nowMicroseconds;
    std::vector<std::shared_ptr<FFOGroup>> groups;
    std::vector<int64> dues;
    for (int n = 0; n < 4; ++n) {
        std::shared_ptr<FFOGroup> group;
        // Each pass makes a new one-letter key, so every call creates a fresh group.
        ASSERT_EQ(registry->getOrCreateGroup({QvString(std::u16string(1, char16_t(u'a' + n)).c_str())}, group),
                  QvError::eNoError);
        groups.push_back(group);
        // With one group the next visit is due now. For n=1 the second group moves it by
        // 1,000,000/2 − 1,000,000/1 = −500,000 µs.
        dues.push_back(registry->nextVisitDue() - start);
    }
    // Added to n groups: 1,000,000 / (n + 1) - 1,000,000 / n.
    EXPECT_EQ(dues, (std::vector<int64>{0, 500000 - 1000000, 333333 - 1000000, 250000 - 1000000}));
    std::shared_ptr<FFOGroup> again;
    // A key that already exists returns the same group instead of making a new one.
    ASSERT_EQ(registry->getOrCreateGroup({QvString(u"b")}, again), QvError::eNoError);
    EXPECT_EQ(again, groups[1]);
    EXPECT_TRUE(registry->getGroup({QvString(u"z")}, again).getCode() == QvError::eNotFound);

    // Removing the fourth group moves the due time back to the value for three groups.
    registry->groupEmpty(groups[3]);
    EXPECT_EQ(registry->nextVisitDue() - start, 333333 - 1000000);
    EXPECT_EQ(registry->groupCount(), 3u);
    qvtest::LogCapture log;
    // Removing a group a second time reports eNotFound and logs the miss.
    EXPECT_EQ(registry->groupEmpty(groups[3]), QvError::eNotFound);
    EXPECT_EQ(log.count(3, u"CFFOMain::groupEmpty: FFO group not found"), 1u);
    // A reconnect with no connection factory is refused before anything is queued.
    EXPECT_EQ(registry->queueReconnect(groups[0], QvString(u"a"), QvString(u"127.0.60.1"), nullptr),
              QvError::ePreconditionFailed);
}

} // namespace
} // namespace comm::io::ffo
