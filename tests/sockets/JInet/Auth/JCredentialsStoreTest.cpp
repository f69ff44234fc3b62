/*
 * Tests the credentials store against a temporary registry root, using a stub prompt for the user
 * and a scheduler loop thread on which requests are made and answered. Records reach the registry
 * as appended blob records, Base64-encoded into the "Data" value of the AuthInfo entry. Helpers
 * write that value directly and split it back into six text fields per record. Stores made by
 * makeStore load from the fixture's config, so a second store shows what a load from the registry
 * gives. Each lookup checks that getCredentials answers exactly once and that hasCredentials
 * agrees with whether that answer failed.
 */
#include "sockets/JInet/Auth/JCredentialsStore.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/Registry/QvClearEntry.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Strings/QvBase64.h"
#include "sockets/JInet/Auth/JCredentialsBlob.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetPersistentRegistryStorage.h"
#include "sockets/JInet/Interface/JInetProductConfig.h"
#include "tests/sockets/JInet/Auth/CredentialsStoreTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/SchedulerLoopThread.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

namespace sockets::jinet::credstoretest {
namespace {

using jscheduler::IScheduler;
using jscheduler::test::SchedulerLoopThread;

// Registry path read directly through QvClearEntry, outside the protected entry, to check the type
// under which "Data" is stored.
constexpr const QvChar* kAuthInfoPath = u"Software/MorvaneInc/Tessarin/AuthInfo";

// Keys pair a scheme with a realm or a target; the tests pass a proxy key as the fallback, so
// kProxyA and kProxyB stand for two proxies asking for the same realm R.
const JCredentialsKey kRealmKey{u"Basic", u"R"};
const JCredentialsKey kProxyA{u"Basic", u"proxy-a : 3128"};
const JCredentialsKey kProxyB{u"Basic", u"proxy-b : 3128"};

std::shared_ptr<JInetConfig> makeConfig()
{
    auto config = std::make_shared<JInetConfig>();
    config->setPersistentStorage(std::make_shared<JInetPersistentRegistryStorage>());
    config->setProductConfig(std::make_shared<JInetProductConfig>(QvClearEntry::kCurrentUser, 1,
                                                                  u"Software/MorvaneInc/Tessarin", u"", u"", false,
                                                                  true));
    return config;
}

// The six fields of every record of the stored "Data" value, read back through the
// protected entry.
std::vector<std::vector<std::string>> storedFields(JInetConfig& config)
{
    QvString data;
    // A missing value falls back to the empty default given here, which leaves no records to
    // split.
    EXPECT_TRUE(config.getStorageAccess().openAuthInfo()->getString(u"Data", data, u"").succeeded());
    QvMemBlock blob;
    QvBase64::decode(blob, data);
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> fields;
    std::string field;
    // Each zero byte closes a field and every sixth field closes a record: the bytes
    // "Basic\0R\0u\0pw\0\0\0" give one record {"Basic", "R", "u", "pw", "", ""}.
    for (uint32 i = 0; i < blob.getSize(); ++i) {
        const char c = static_cast<char>(blob.getData()[i]);
        if (c != 0) {
            field += c;
            continue;
        }
        fields.push_back(field);
        field.clear();
        if (fields.size() == 6) {
            records.push_back(fields);
            fields.clear();
        }
    }
    // Bytes after the last zero, or fewer than six pending fields, mean the value ended inside a
    // record.
    EXPECT_TRUE(fields.empty() && field.empty()) << "a torn record";
    return records;
}

// The ASSERTs return only from this helper, so the calling test keeps running after a failure
// here.
void writeStoredRecords(JInetConfig& config, const std::vector<JCredentialsRecord>& records)
{
    QvMemStore blob;
    for (const JCredentialsRecord& record : records) ASSERT_TRUE(JCredentialsBlob::append(blob, record).succeeded());
    QvString data;
    ASSERT_TRUE(QvBase64::encode(data, blob.getData(), blob.getSize(), 0).succeeded());
    ASSERT_TRUE(config.getStorageAccess().openAuthInfo()->setString(u"Data", data).succeeded());
}

JCredentialsRecord record(const JCredentialsKey& key, const QvChar* user, const QvChar* boundTarget)
{
    JCredentialsRecord made;
    made.key = key;
    made.user = user;
    made.password = u"pw";
    made.domain = u"";
    made.boundTarget = boundTarget;
    return made;
}

class JCredentialsStoreTest : public ::testing::Test
{
protected:
    // setConfig comes before load so that load reads the fixture's config; the store receives only
    // the raw pointer, while the fixture keeps the owning pointer for the whole test.
    std::shared_ptr<JCredentialsStore> makeStore(uint32 promptCloseWaitMs = JCredentialsStore::kPromptCloseWaitMs)
    {
        auto made = std::make_shared<JCredentialsStore>(promptCloseWaitMs);
        made->setConfig(config.get());
        made->load();
        return made;
    }

    // The call runs on the loop thread with that loop's scheduler, which is why tests can expect
    // answers on loop.thread; the default 60000 ms keeps timeouts out of tests that do not set
    // one.
    void acquire(RecordingRequester& requester, const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                 uint32 timeoutMs = 60000)
    {
        loop.runOnLoop([&](IScheduler& scheduler) {
            store->acquireCredentials(key, fallbackKey, scheduler, timeoutMs, requester);
        });
    }

    // Returns the only call the requester got, or "calls: N" when there was not exactly one, so a
    // wrong count fails the caller's comparison with a readable value.
    std::string lookup(JCredentialsStore& from, const JCredentialsKey& key, const JCredentialsKey& fallbackKey)
    {
        RecordingRequester requester;
        from.getCredentials(key, fallbackKey, requester);
        const std::vector<std::string> calls = requester.calls();
        if (calls.size() != 1) return "calls: " + std::to_string(calls.size());
        // An answer not starting with "failed" must match hasCredentials being true for the same
        // keys, and a failed one must match false.
        EXPECT_EQ(!calls[0].starts_with("failed"), from.hasCredentials(key, fallbackKey)) << calls[0];
        return calls[0];
    }

    // A prompt task that has just answered may still hold the store: were it the
    // last owner, the store would stop its pool on a detached thread that the
    // test's process may not outlive.
    void TearDown() override
    {
        EXPECT_TRUE(jscheduler::test::eventually([&] { return store.use_count() == 1; }));
    }

    qvtest::TemporaryRegistryRoot _root;
    // Members initialise in declaration order, so the registry root and this variable exist before
    // makeConfig and makeStore run.
    qvtest::ScopedEnvironmentVariable _environment{"QV_REGISTRY_ROOT", _root.path().string()};
    std::shared_ptr<JInetConfig> config = makeConfig();
    std::shared_ptr<StubPrompt> prompt = std::make_shared<StubPrompt>();
    // This store loads on construction; tests that write "Data" themselves call load again.
    std::shared_ptr<JCredentialsStore> store = makeStore();
    // Last: stopped first.
    SchedulerLoopThread loop{u"CredentialsRequester"};
};

TEST_F(JCredentialsStoreTest, AcquiredCredentialsRoundTripThroughTheProtectedEntry)
{
    store->setCredentialsUI(prompt);
    // A user name outside ASCII checks that it comes back, and is stored, as the same UTF-8 bytes.
    prompt->user = u"J\u00f6rg \u2713";
    RecordingRequester requester;

    acquire(requester, kRealmKey, kProxyA);

    EXPECT_EQ(std::vector<std::string>{"credentials:CORP\\J\xc3\xb6rg \xe2\x9c\x93:secret"},
              requester.waitForCalls(1));
    EXPECT_EQ(loop.thread, requester.threads().at(0));
    // Only the realm key is shown to the user, not the fallback proxy key.
    EXPECT_EQ(std::vector<std::string>{"Basic|R"}, prompt->shownKeys());

    // Stored encrypted, in map order, the realm entry carrying the proxy it belongs to.
    int32 storedType = 0;
    ASSERT_TRUE(QvClearEntry(kAuthInfoPath, QvClearEntry::kCurrentUser).getValueType(u"Data", storedType).succeeded());
    EXPECT_EQ(QvRegEntry::kTypeBinary, storedType);
    const std::vector<std::vector<std::string>> expectedRecords = {
        {"Basic", "R", "J\xc3\xb6rg \xe2\x9c\x93", "secret", "CORP", "proxy-a : 3128"},
        {"Basic", "proxy-a : 3128", "J\xc3\xb6rg \xe2\x9c\x93", "secret", "CORP", "proxy-a : 3128"},
    };
    // storedFields goes through openAuthInfo, unlike the type check above, so it sees the records
    // as text fields.
    EXPECT_EQ(expectedRecords, storedFields(*config));

    // A fresh store loads both records; realm S has no record of its own and is answered through
    // the proxy-a entry given as fallback.
    auto second = makeStore();
    EXPECT_EQ("credentials:CORP\\J\xc3\xb6rg \xe2\x9c\x93:secret", lookup(*second, kRealmKey, kProxyA));
    EXPECT_EQ("credentials:CORP\\J\xc3\xb6rg \xe2\x9c\x93:secret", lookup(*second, JCredentialsKey{u"Basic", u"S"}, kProxyA));
}

TEST_F(JCredentialsStoreTest, OneAnswerCompletesEveryRequestForTheSameKeysAndThenTheNextPromptShows)
{
    store->setCredentialsUI(prompt);
    prompt->mode = StubPrompt::Mode::eBlock;
    RecordingRequester first;
    RecordingRequester second;
    RecordingRequester otherRealm;

    // The prompt blocks, so this request stays open while a second one with the same keys and a
    // third for another realm and proxy arrive.
    acquire(first, kRealmKey, kProxyA);
    // Waiting for the first prompt makes the later requests arrive while it is showing.
    ASSERT_TRUE(prompt->waitForPrompts(1));
    acquire(second, kRealmKey, kProxyA);
    acquire(otherRealm, JCredentialsKey{u"Basic", u"S"}, kProxyB);
    prompt->release();

    EXPECT_EQ(std::vector<std::string>{"credentials:CORP\\alice:secret"}, first.waitForCalls(1));
    EXPECT_EQ(std::vector<std::string>{"credentials:CORP\\alice:secret"}, second.waitForCalls(1));
    // The second requester was answered by the first prompt; only then does a second prompt show,
    // for realm S.
    ASSERT_TRUE(prompt->waitForPrompts(2));
    // otherRealm still waits on the blocked second prompt.
    EXPECT_TRUE(otherRealm.calls().empty());
    prompt->release();
    EXPECT_EQ(std::vector<std::string>{"credentials:CORP\\alice:secret"}, otherRealm.waitForCalls(1));
    EXPECT_EQ((std::vector<std::string>{"Basic|R", "Basic|S"}), prompt->shownKeys());
}

TEST_F(JCredentialsStoreTest, CredentialsEnteredWithoutPersistAreUsedButGoneAfterReload)
{
    store->setCredentialsUI(prompt);
    // With persist 0 the answer is kept in memory only.
    prompt->persist = 0;
    RecordingRequester requester;

    acquire(requester, kRealmKey, kProxyA);

    EXPECT_EQ(std::vector<std::string>{"credentials:CORP\\alice:secret"}, requester.waitForCalls(1));
    EXPECT_TRUE(store->hasCredentials(kRealmKey, kProxyA));
    // Nothing reached "Data", so the reload below leaves the store without these credentials.
    EXPECT_TRUE(storedFields(*config).empty());
    store->reload();
    EXPECT_FALSE(store->hasCredentials(kRealmKey, kProxyA));
}

TEST_F(JCredentialsStoreTest, PromptOutcomesReachTheRequesterOnItsScheduler)
{
    struct Case
    {
        StubPrompt::Mode mode;
        std::string call;
    };
    // A cancelled prompt gives "aborted"; a failing prompt passes its code and text on to the
    // requester.
    const Case cases[] = {
        {StubPrompt::Mode::eCancel, "aborted"},
        {StubPrompt::Mode::eFail, "failed:2012:Prompt broke"},
    };
    store->setCredentialsUI(prompt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        prompt->mode = c.mode;
        RecordingRequester requester;
        acquire(requester, kRealmKey, kProxyA);
        EXPECT_EQ(std::vector<std::string>{c.call}, requester.waitForCalls(1));
        EXPECT_EQ(loop.thread, requester.threads().at(0));
        // Neither outcome leaves credentials behind for the next case.
        EXPECT_FALSE(store->hasCredentials(kRealmKey, kProxyA));
    }
}

TEST_F(JCredentialsStoreTest, WithoutAPromptAcquiringFailsAndGettingNeverPrompts)
{
    RecordingRequester requester;
    acquire(requester, kRealmKey, kProxyA);
    // calls() is read without waiting, so the failure must reach the requester before acquire
    // returns.
    const std::vector<std::string> calls = requester.calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_TRUE(calls[0].starts_with("failed:2007:User credentials UI not installed")) << calls[0];

    store->setCredentialsUI(prompt);
    // getCredentials only looks up: even with a prompt installed it answers the lookup failure and
    // shows nothing.
    EXPECT_TRUE(lookup(*store, kRealmKey, kProxyA).starts_with("failed:2008:No credentials"));
    EXPECT_EQ(0, prompt->prompts());
}

TEST_F(JCredentialsStoreTest, ATimedOutRequestHearsSoAndTheLaterAnswerIsStillStored)
{
    store->setCredentialsUI(prompt);
    prompt->mode = StubPrompt::Mode::eBlock;
    RecordingRequester requester;

    // A 1 ms timeout runs out while the prompt blocks.
    acquire(requester, kRealmKey, kProxyA, 1);

    EXPECT_EQ(std::vector<std::string>{"timeout"}, requester.waitForCalls(1));
    ASSERT_TRUE(prompt->waitForPrompts(1));
    prompt->release();
    // The answer given after the timeout is still kept; eventually polls because it arrives later.
    EXPECT_TRUE(jscheduler::test::eventually([&] { return store->hasCredentials(kRealmKey, kProxyA); }));
    EXPECT_EQ(std::vector<std::string>{"timeout"}, requester.calls());
}

TEST_F(JCredentialsStoreTest, ACancelledRequestHearsNothingMore)
{
    store->setCredentialsUI(prompt);
    prompt->mode = StubPrompt::Mode::eBlock;
    RecordingRequester cancelled;
    RecordingRequester waiting;

    acquire(cancelled, kRealmKey, kProxyA);
    acquire(waiting, kRealmKey, kProxyA);
    ASSERT_TRUE(prompt->waitForPrompts(1));
    // Only the cancelled requester is removed; the prompt stays open for the waiting one.
    loop.runOnLoop([&](IScheduler& scheduler) { store->cancel(kRealmKey, kProxyA, scheduler, cancelled); });
    prompt->release();

    EXPECT_EQ(std::vector<std::string>{"credentials:CORP\\alice:secret"}, waiting.waitForCalls(1));
    // An empty task on the loop lets anything already queued for the cancelled requester run
    // before the check.
    loop.runOnLoop([](IScheduler&) {});
    EXPECT_TRUE(cancelled.calls().empty());
}

TEST_F(JCredentialsStoreTest, RealmCredentialsStayWithTheProxyTheyWereEnteredFor)
{
    store->setCredentialsUI(prompt);
    RecordingRequester proxyA;
    acquire(proxyA, kRealmKey, kProxyA);
    ASSERT_EQ(1u, proxyA.waitForCalls(1).size());

    auto reloaded = makeStore();
    // The store that took the answer and one loaded from the registry must agree.
    for (JCredentialsStore* view : {store.get(), reloaded.get()}) {
        EXPECT_EQ("credentials:CORP\\alice:secret", lookup(*view, kRealmKey, kProxyA));
        // The same realm through proxy B finds nothing, since the entry is bound to proxy A.
        EXPECT_TRUE(lookup(*view, kRealmKey, kProxyB).starts_with("failed:2008"));
        // Asked with the proxy's key first, as the stored connection records ask.
        EXPECT_EQ("credentials:CORP\\alice:secret", lookup(*view, kProxyA, kRealmKey));
        EXPECT_TRUE(lookup(*view, kProxyB, kRealmKey).starts_with("failed:2008"));
    }
    store->reload();
    // After reload the binding to proxy A still holds.
    EXPECT_TRUE(lookup(*store, kRealmKey, kProxyB).starts_with("failed:2008"));

    // Proxy B's refused password leaves proxy A's entry alone.
    store->invalidate(kRealmKey, kProxyB);
    EXPECT_EQ("credentials:CORP\\alice:secret", lookup(*store, kRealmKey, kProxyA));

    // Proxy B is asked for its own; proxy A keeps its password through its own key.
    prompt->user = u"bob";
    RecordingRequester proxyB;
    acquire(proxyB, kRealmKey, kProxyB);
    EXPECT_EQ(std::vector<std::string>{"credentials:CORP\\bob:secret"}, proxyB.waitForCalls(1));
    // Proxy B was prompted anew, making two prompts so far.
    EXPECT_EQ(2, prompt->prompts());
    EXPECT_EQ("credentials:CORP\\alice:secret", lookup(*store, kRealmKey, kProxyA));

    // Refused by proxy A: both of A's entries go, B's stay.
    store->invalidate(kRealmKey, kProxyA);
    EXPECT_TRUE(lookup(*store, kRealmKey, kProxyA).starts_with("failed:2008"));
    // A fresh store, loaded after A's entries went, still finds bob through proxy B, so B's entry
    // is still in "Data".
    EXPECT_EQ("credentials:CORP\\bob:secret", lookup(*makeStore(), kRealmKey, kProxyB));
}

TEST_F(JCredentialsStoreTest, LoadReadsRecordsAsStoredAndUnboundOnesOnlyThroughTheTargetKey)
{
    const JCredentialsKey ntlmKey{u"NTLM", u""};
    writeStoredRecords(*config, {
                                    record(kRealmKey, u"legacy-realm", u""),
                                    record(kProxyA, u"legacy-a", u""),
                                    record(ntlmKey, u"ntlm-b", u"proxy-b : 3128"),
                                    // A key read twice keeps its first record.
                                    record(kProxyA, u"second", u""),
                                });
    // The store loaded at construction saw no data; it loads again to read these records.
    store->load();

    struct Case
    {
        JCredentialsKey key;
        JCredentialsKey fallbackKey;
        std::string call;
    };
    // Realm R with proxy A answers legacy-a, the unbound proxy-a record reached through the
    // fallback key, not legacy-realm; realm R with proxy B or no fallback fails, so here the
    // unbound realm record is not used through the realm key; the NTLM record bound to proxy-b
    // answers only when the fallback names proxy-b.
    const Case cases[] = {
        {kRealmKey, kProxyA, "credentials:\\legacy-a:pw"},
        {kRealmKey, kProxyB, "failed:2008"},
        {kRealmKey, JCredentialsKey{}, "failed:2008"},
        {ntlmKey, JCredentialsKey{u"NTLM", u"proxy-b : 3128"}, "credentials:\\ntlm-b:pw"},
        {ntlmKey, JCredentialsKey{u"NTLM", u"proxy-a : 3128"}, "failed:2008"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qvtest::utf8(c.key.second) + " / " + qvtest::utf8(c.fallbackKey.second));
        EXPECT_TRUE(lookup(*store, c.key, c.fallbackKey).starts_with(c.call));
    }
}

TEST_F(JCredentialsStoreTest, BrokenDataGivesTheRecordsBeforeTheBreak)
{
    QvMemStore blob;
    ASSERT_TRUE(JCredentialsBlob::append(blob, record(kProxyA, u"alice", u"proxy-a : 3128")).succeeded());
    // Size of the first record alone, so the value encoded below ends 6 bytes into the second
    // record.
    const uint32 firstRecordSize = blob.getSize();
    ASSERT_TRUE(JCredentialsBlob::append(blob, record(kProxyB, u"bob", u"proxy-b : 3128")).succeeded());
    QvString whole;
    ASSERT_TRUE(QvBase64::encode(whole, blob.getData(), firstRecordSize + 6, 0).succeeded());

    // One value is the torn text with "%%" appended, the other no Base64 at all; neither may yield
    // bob's record.
    for (const std::u16string& data : {qvtest::wide(whole) + u"%%", std::u16string(u"%%% not base64 %%%")}) {
        ASSERT_TRUE(config->getStorageAccess().openAuthInfo()->setString(u"Data", data.c_str()).succeeded());
        store->load();
        EXPECT_FALSE(store->hasCredentials(kProxyB, JCredentialsKey{}));
    }
    ASSERT_TRUE(config->getStorageAccess().openAuthInfo()->setString(u"Data", whole).succeeded());
    store->load();
    // The torn value still gives the whole first record and nothing of the cut-off second one.
    EXPECT_EQ("credentials:\\alice:pw", lookup(*store, kProxyA, JCredentialsKey{}));
    EXPECT_FALSE(store->hasCredentials(kProxyB, JCredentialsKey{}));
}

TEST_F(JCredentialsStoreTest, ShutdownClosesAShowingPromptAndStartsNoOther)
{
    store->setCredentialsUI(prompt);
    prompt->mode = StubPrompt::Mode::eBlock;
    RecordingRequester requester;
    acquire(requester, kRealmKey, kProxyA);
    ASSERT_TRUE(prompt->waitForPrompts(1));

    // Shutdown cancels the showing prompt once and aborts the request waiting on it.
    store->shutdown();

    EXPECT_EQ(1, prompt->cancels());
    EXPECT_EQ(std::vector<std::string>{"aborted"}, requester.waitForCalls(1));
    RecordingRequester late;
    // After shutdown no prompt starts, so a 1 ms request can only time out and the prompt count
    // stays at one.
    acquire(late, JCredentialsKey{u"Basic", u"S"}, kProxyA, 1);
    EXPECT_EQ(std::vector<std::string>{"timeout"}, late.waitForCalls(1));
    EXPECT_EQ(1, prompt->prompts());
}

TEST_F(JCredentialsStoreTest, ShutdownDoesNotWaitForAPromptThatNeverCloses)
{
    // A 20 ms close wait replaces the default, and the fixture's first store is dropped here.
    store = makeStore(20);
    // Counted before the prompt starts, so the last check waits for every thread that the prompt
    // and the shutdown added.
    const std::size_t threadsBefore = qvtest::threadCount();
    store->setCredentialsUI(prompt);
    // This prompt ignores the cancel that shutdown sends, so shutdown must give up after the 20 ms
    // wait.
    prompt->mode = StubPrompt::Mode::eIgnoreCancel;
    RecordingRequester requester;
    acquire(requester, kRealmKey, kProxyA);
    ASSERT_TRUE(prompt->waitForPrompts(1));
    qvtest::LogCapture capture;

    store->shutdown();

    // One level-2 log line reports the wait that ran out.
    EXPECT_EQ(1u, capture.count(2, u"Credentials prompt did not close within 20 ms"));
    // The prompt still answers later, and that answer still counts.
    prompt->release();
    EXPECT_EQ(std::vector<std::string>{"credentials:CORP\\alice:secret"}, requester.waitForCalls(1));
    // The shutdown left the pool to a thread of its own, which stops it once the
    // prompt has returned: the process must not exit before that thread and the
    // pool's worker have ended.
    EXPECT_TRUE(qvtest::waitForThreadCountAtMost(threadsBefore)) << qvtest::threadCount() << " threads";
}

} // namespace
} // namespace sockets::jinet::credstoretest
