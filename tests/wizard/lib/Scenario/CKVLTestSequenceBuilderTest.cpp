/*
 * Tests CKVLTestSequenceBuilder against HostingInstance, a fake IWizInstance, and EndRecorder, a
 * listener that sums steps and lets a test wait for the end. The BuilderTest fixture creates the
 * builder around one instance, writes the default configuration, and points report output at a
 * temporary folder. Tests then flip three configuration switches and build standard, advanced or
 * validation sequences. They check the step counts and the found and verified collections, and how
 * held sequences and a second builder are refused. They also cover failures on a missing host, the
 * report paths and files, and the thread the instance is released on.
 */
#include "wizard/lib/Scenario/CKVLTestSequenceBuilder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>

#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"
#include "tests/support/wizard/WizInstanceTestSupport.h"
#include "wizard/lib/Config/WizDefaultConfig.h"
#include "wizard/lib/Config/WizardConfig.h"
#include "wizard/lib/Impl/WizCdaSettings.h"
#include "wizard/lib/Impl/WizConnectionSpecView.h"
#include "wizard/lib/Impl/WizNetTest.h"
#include "wizard/lib/Impl/WizOrlo.h"
#include "wizard/lib/Impl/WizProbe.h"
#include "wizard/lib/Impl/WizRpc.h"
#include "wizard/lib/Impl/WizUdp.h"
#include "wizard/lib/Report/WizReport.h"
#include "wizard/lib/Scenario/IConnectionSpecCollection.h"
#include "wizard/lib/Scenario/ITestSequence.h"
#include "wizard/lib/Scenario/ITestSequenceListener.h"

namespace {

// A library instance whose hosts have no library behind them (every start is
// refused), with a real report, answering 2007 for the hosts named missing. It
// records the settings it made and the thread its destructor ran on.
class HostingInstance final : public IWizInstance
{
public:
    // Stores the name of the thread on which the last owner let go. The string is shared, so a
    // test can read it after the instance is gone.
    ~HostingInstance() override { *destroyedOn = wizimpltest::currentThreadName(); }

    QvResult setCredentialUI(std::shared_ptr<IWizCredentialUI>) override { return QvResult(2000); }
    QvResult getReport(std::shared_ptr<WizReport>& out) override
    {
        // Hands out the shared report; once a test resets it, the call answers 2007 with an empty
        // pointer.
        out = report;
        return QvResult(report ? 2000 : 2007);
    }
    QvResult createCdaSettings(std::shared_ptr<WizCdaSettings>& settings) override
    {
        settings = std::make_shared<WizCdaSettings>();
        // Keeps the newest settings so a test can read what the builder wrote into them.
        lastSettings = settings;
        return QvResult(2000);
    }
    QvResult storeConnectionSpec(const sockets::jinet::ConnectionSpec&, bool) override { return QvResult(2000); }
    QvResult stop() override { return QvResult(2000); }
    QvResult reset() override { return QvResult(2000); }
    QvResult getReservedHost(std::shared_ptr<IFoundationObject>&) override { return QvResult(2007); }
    QvResult getOrloHost(std::shared_ptr<WizOrlo>& host) override { return _give("orlo", orlo, host); }
    QvResult getUdpHost(std::shared_ptr<WizUdp>& host) override { return _give("udp", udp, host); }
    QvResult getRpcHost(std::shared_ptr<WizRpc>& host) override { return _give("rpc", rpc, host); }
    QvResult getProbeHost(std::shared_ptr<WizProbe>& host) override { return _give("probe", probe, host); }
    QvResult getNetTestHost(std::shared_ptr<WizNetTest>& host) override { return _give("netTest", netTest, host); }

    std::set<std::string> missing;
    std::shared_ptr<WizReport> report = std::make_shared<WizReport>();
    std::shared_ptr<WizCdaSettings> lastSettings;
    std::shared_ptr<std::string> destroyedOn = std::make_shared<std::string>();
    // The instance owns one object of each host. A use_count of 1 after a failed build shows the
    // builder kept no copy.
    std::shared_ptr<WizOrlo> orlo = std::make_shared<WizOrlo>(nullptr);
    std::shared_ptr<WizUdp> udp = std::make_shared<WizUdp>(nullptr);
    std::shared_ptr<WizRpc> rpc = std::make_shared<WizRpc>(nullptr);
    std::shared_ptr<WizProbe> probe = std::make_shared<WizProbe>(nullptr);
    std::shared_ptr<WizNetTest> netTest = std::make_shared<WizNetTest>(nullptr);

private:
    template <typename Host>
    QvResult _give(const char* name, const std::shared_ptr<Host>& own, std::shared_ptr<Host>& out)
    {
        // A name in missing makes the getter answer 2007 and leave out untouched.
        if (missing.count(name) != 0) return QvResult(2007, u"No host");
        out = own;
        return QvResult(2000);
    }
};

class EndRecorder final : public ITestSequenceListener
{
public:
    void addSteps(int32 steps) override
    {
        std::lock_guard guard(_lock);
        _steps += steps;
    }
    void handleFinished() override
    {
        std::lock_guard guard(_lock);
        _finished = true;
        _changed.notify_all();
    }
    // The steps once the sequence ended, -1 when it did not end in time.
    int32 waitSteps()
    {
        std::unique_lock guard(_lock);
        if (!_changed.wait_for(guard, std::chrono::seconds(10), [&] { return _finished; })) return -1;
        return _steps;
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    int32 _steps = 0;
    bool _finished = false;
};

class BuilderTest : public ::testing::Test
{
protected:
    BuilderTest()
    {
        EXPECT_EQ(CKVLTestSequenceBuilder::create(instance, builder).getCode(), 2000);
        writeDefaultConfig(config);
        // The advanced build creates its four report files in this folder.
        builder->setReportFolder(qvtest::qvString(folder.path().string()));
    }

    // Three switches of the configuration.
    void setSwitches(bool ipRange, bool dns, bool udp)
    {
        // The view writes into config itself, so the next build reads these switches.
        WizardConfig view(config);
        view.setEnableIpRangeTest(ipRange);
        view.setEnableDnsTest(dns);
        view.setEnableUdpTest(udp);
    }

    static std::vector<std::shared_ptr<WizConnectionSpecView>> specsOf(const ITestSequence::Collection& collection)
    {
        // A null collection reads as no specs.
        return collection ? collection->copySpecs() : std::vector<std::shared_ptr<WizConnectionSpecView>>{};
    }

    qvtest::TemporaryFolder folder;
    std::shared_ptr<HostingInstance> instance = std::make_shared<HostingInstance>();
    // Only one builder may exist at a time, so each test's builder must be gone before the next
    // fixture creates its own.
    std::shared_ptr<CKVLTestSequenceBuilder> builder;
    QvContainer config;
};

TEST_F(BuilderTest, StandardStepCountsFollowTheTestSwitches)
{
    // Worked numbers: all switches on gives 23 and all off gives 12. DNS alone adds 1 (13) and UDP
    // alone adds 2 (14), which leaves 23 - 12 - 1 - 2 = 8 steps for the IP range test.
    struct Case
    {
        bool ipRange;
        bool dns;
        bool udp;
        int32 steps;
    } cases[] = {{true, true, true, 23}, {false, false, false, 12}, {false, true, false, 13}, {false, false, true, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        setSwitches(c.ipRange, c.dns, c.udp);
        std::shared_ptr<ITestSequence> sequence;
        ASSERT_EQ(builder->buildStandardSequence(config, sequence).getCode(), 2000);
        EXPECT_EQ(sequence->getStepCount(), c.steps);
        ITestSequence::Collection found;
        ITestSequence::Collection verified;
        EXPECT_EQ(sequence->getFound(1, found).getCode(), 2000);
        EXPECT_EQ(sequence->getVerified(1, verified).getCode(), 2000);
        // The standard sequence keeps separate found and verified collections at key 1.
        EXPECT_NE(found, verified);
    }
}

TEST_F(BuilderTest, TheWizConfigSwitchesReachTheDetectionSettings)
{
    std::shared_ptr<ITestSequence> sequence;
    ASSERT_EQ(builder->buildAdvancedSequence(config, sequence).getCode(), 2000);
    EXPECT_EQ(instance->lastSettings->getEnableDPD(), 1);   // the product default

    QvContainer bare;   // no "WizConfig": the library's own defaults stay
    ASSERT_EQ(builder->buildAdvancedSequence(bare, sequence).getCode(), 2000);
    EXPECT_EQ(instance->lastSettings->getEnableDPD(), 0);
}

TEST_F(BuilderTest, TheAdvancedSequenceCountsEveryFoundSpecAsVerified)
{
    setSwitches(true, true, true);
    std::shared_ptr<ITestSequence> first;
    std::shared_ptr<ITestSequence> second;
    ASSERT_EQ(builder->buildAdvancedSequence(config, first).getCode(), 2000);
    ASSERT_EQ(builder->buildAdvancedSequence(config, second).getCode(), 2000);   // never reused
    EXPECT_NE(first, second);
    // All three switches are on, yet the advanced sequence counts 13 steps against the standard
    // 23.
    EXPECT_EQ(first->getStepCount(), 13);
    ITestSequence::Collection found;
    ITestSequence::Collection verified;
    EXPECT_EQ(first->getFound(1, found).getCode(), 2000);
    EXPECT_EQ(first->getVerified(1, verified).getCode(), 2000);
    // One collection at key 1 serves as both found and verified.
    EXPECT_EQ(found, verified);
}

TEST_F(BuilderTest, AValidationSequenceHoldsItsSpecBeforeItStarts)
{
    setSwitches(false, true, true);   // DNS and UDP never belong to a validation
    const auto spec = std::make_shared<WizConnectionSpecView>(std::make_shared<sockets::jinet::ConnectionSpec>());
    std::shared_ptr<ITestSequence> sequence;
    ASSERT_EQ(builder->buildValidationSequence(config, spec, sequence).getCode(), 2000);
    EXPECT_EQ(sequence->getStepCount(), 2);
    ITestSequence::Collection found;
    ASSERT_EQ(sequence->getFound(1, found).getCode(), 2000);
    // The given spec is already the single found entry before start.
    EXPECT_EQ(specsOf(found), std::vector<std::shared_ptr<WizConnectionSpecView>>{spec});

    // The secure communications test is granted at once (its host refuses it here):
    // without the connection method it would never run and count no steps.
    const auto recorder = std::make_shared<EndRecorder>();
    ASSERT_EQ(sequence->start(recorder).getCode(), 2000);
    EXPECT_EQ(recorder->waitSteps(), 2);
    ITestSequence::Collection verified;
    ASSERT_EQ(sequence->getVerified(1, verified).getCode(), 2000);
    // The refused test verified nothing, so verified stays empty even though its 2 steps were
    // counted.
    EXPECT_TRUE(specsOf(verified).empty());

    std::shared_ptr<ITestSequence> none;
    // A null spec answers eNullPointer and leaves the out pointer empty.
    EXPECT_EQ(builder->buildValidationSequence(config, nullptr, none).getCode(), QvError::eNullPointer);
    EXPECT_FALSE(none);
}

TEST_F(BuilderTest, AStandardSequenceIsHandedOutAgainWhileItIsHeld)
{
    std::shared_ptr<ITestSequence> first;
    ASSERT_EQ(builder->buildStandardSequence(config, first).getCode(), 2000);
    std::shared_ptr<ITestSequence> again;
    // While first is held, another build answers 2009 and hands out that same sequence.
    EXPECT_EQ(builder->buildStandardSequence(config, again).getCode(), 2009);
    EXPECT_EQ(again, first);

    first.reset();
    again.reset();
    std::shared_ptr<ITestSequence> fresh;
    // With both handles dropped, the builder makes a new sequence. Its 23 steps match the all-on
    // case, so the default configuration has all three switches on.
    EXPECT_EQ(builder->buildStandardSequence(config, fresh).getCode(), 2000);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->getStepCount(), 23);

    std::shared_ptr<CKVLTestSequenceBuilder> second;
    // The fixture's builder still exists, so a second create is refused with 2009 and leaves
    // second empty.
    const QvResult created = CKVLTestSequenceBuilder::create(std::make_shared<HostingInstance>(), second);
    EXPECT_EQ(created.getCode(), 2009);
    EXPECT_NE(qvtest::message(created).find("A builder for KVL already exists"), std::string::npos);
    EXPECT_FALSE(second);
}

TEST_F(BuilderTest, AMissingHostFailsTheBuildAndDropsTheAgentsMadeSoFar)
{
    struct Case
    {
        const char* host;
        bool advanced;
    } cases[] = {{"probe", false}, {"rpc", false}, {"netTest", true}, {"udp", false}, {"orlo", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        instance->missing = {c.host};
        std::shared_ptr<ITestSequence> sequence;
        const QvResult built = c.advanced ? builder->buildAdvancedSequence(config, sequence)
                                          : builder->buildStandardSequence(config, sequence);
        EXPECT_EQ(built.getCode(), 2007);
        // The failure message must name ckvltestsequencebuilder, and the whole message is printed
        // when it does not.
        EXPECT_NE(qvtest::message(built).find("ckvltestsequencebuilder"), std::string::npos) << qvtest::message(built);
        EXPECT_FALSE(sequence);
        // Only the instance holds its hosts again.
        EXPECT_EQ(instance->orlo.use_count(), 1);
        EXPECT_EQ(instance->rpc.use_count(), 1);
        EXPECT_EQ(instance->probe.use_count(), 1);
        EXPECT_EQ(instance->netTest.use_count(), 1);
    }
}

TEST_F(BuilderTest, ReportFilesGoToTheFolderAndTheReportWritesThem)
{
    const std::string base = folder.path().string();
    builder->setReportFolder(qvtest::qvString(base));
    // A trailing slash on the folder must give the same four paths as none. Each path is the
    // folder, one separator and a fixed file name.
    const std::array<QvString, 4> without = builder->getReportPaths();
    builder->setReportFolder(qvtest::qvString(base + "/"));
    const std::array<QvString, 4> with = builder->getReportPaths();
    const char* names[] = {"KVLsummary.txt", "KVLregular.txt", "KVLnetTest.txt", "KVLbackup.txt"};
    for (std::size_t index = 0; index < 4; ++index) {
        EXPECT_EQ(qvtest::utf8(without[index]), qvtest::utf8(with[index]));
        EXPECT_EQ(qvtest::utf8(with[index]), base + "/" + names[index]);
    }

    std::shared_ptr<ITestSequence> sequence;
    ASSERT_EQ(builder->buildAdvancedSequence(config, sequence).getCode(), 2000);
    // The advanced build creates all four files, before any report is written.
    for (const char* name : names) EXPECT_TRUE(std::filesystem::exists(folder.path() / name)) << name;
    EXPECT_EQ(builder->writeReport().getCode(), 2000);
    EXPECT_NE(wizreporttest::readBytes(folder.path() / "KVLsummary.txt").find("[SUMMARY]"), std::string::npos);

    instance->report.reset();
    // With the instance's report gone, writeReport answers ePreconditionFailed.
    EXPECT_EQ(builder->writeReport().getCode(), QvError::ePreconditionFailed);
}

TEST_F(BuilderTest, AReportWhoseFolderIsMissingAnswersTheOpenFailure)
{
    const std::filesystem::path missing = folder.path() / "missing";
    // This folder is never created. The build still succeeds, but opening the report files fails.
    builder->setReportFolder(qvtest::qvString(missing.string()));
    std::shared_ptr<ITestSequence> sequence;
    ASSERT_EQ(builder->buildAdvancedSequence(config, sequence).getCode(), 2000);
    EXPECT_EQ(builder->writeReport().getCode(), QvError::eNotFound);
    // Neither the build nor the write creates the missing folder.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(CKVLTestSequenceBuilderTest, TheInstanceIsReleasedOnAThreadOfItsOwn)
{
    // Outside the fixture, so this builder is the only one.
    auto instance = std::make_shared<HostingInstance>();
    const std::shared_ptr<std::string> destroyedOn = instance->destroyedOn;
    std::shared_ptr<CKVLTestSequenceBuilder> builder;
    ASSERT_EQ(CKVLTestSequenceBuilder::create(std::move(instance), builder).getCode(), 2000);
    // Dropping the only builder handle releases the instance. Its destructor must run on a thread
    // whose log name begins with Release_WizInstance.
    builder.reset();
    EXPECT_EQ(destroyedOn->rfind("Release_WizInstance", 0), 0u) << *destroyedOn;

    // The next builder may be made once the first is gone.
    ASSERT_EQ(CKVLTestSequenceBuilder::create(std::make_shared<HostingInstance>(), builder).getCode(), 2000);
}

} // namespace
