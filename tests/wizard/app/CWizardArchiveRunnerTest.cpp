/*
 * Drives CWizardArchiveRunner end to end against real folders under a temporary directory. Each
 * test starts the runner on its own thread and joins it, then inspects three things: the zip
 * written into the result folder, what the listener heard and the caching log file. The fixture
 * starts a plugin application with a services manager, fills a report folder and can build two
 * product log trees under the private temp folder. Each test registers the caching logging service
 * itself, because the failure cases need it absent or replaced. Log forwarders hook the runner's
 * own log records to change the disk in mid-packing, and a gated product agent pauses a run so its
 * listener can be dropped while the run is in flight.
 */
#include "wizard/app/CWizardArchiveRunner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingLogSink.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"
#include "tests/support/ZipChecks.h"
#include "tests/wizard/app/CommAgent/LogFileTestSupport.h"
#include "tests/wizard/app/CommAgent/LoggingServiceStubs.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/app/CommAgent/CCachingLoggingService.h"
#include "wizard/app/CommAgent/CPluginApplication.h"
#include "wizard/app/CommAgent/CServicesManagerPlugin.h"
#include "wizard/app/CommAgent/PluginLookup.h"
#include "wizard/app/CommAgent/PrivateTempFolder.h"
#include "wizard/app/IArchiveListener.h"

namespace wizard_archive_runner_test {
namespace {

namespace fs = std::filesystem;
using qvtest::fileBytes;
using qvtest::fileLine;
using Entries = std::vector<std::pair<std::string, fs::path>>;

// Upper bound for every wait on the gated agent. A runner that never reaches the gate, or a test
// that never opens it, stalls for a minute instead of hanging the suite.
constexpr auto kGuard = std::chrono::seconds(60);

// Counts the outcomes it hears and the thread they come on; the counts outlive it.
struct Heard
{
    // These are atomics because archiveDone runs on the runner thread while the test reads them.
    // They sit behind a shared_ptr, so the test can still read them after the listener is
    // destroyed.
    std::atomic<int> calls{0};
    std::atomic<bool> lastOutcome{false};
    std::atomic<uint32> threadId{0};
    // Set only by the listener's destructor, so it shows the runner kept no strong reference.
    std::atomic<bool> listenerGone{false};
};

// Stores what archiveDone reports into the shared Heard. The call count is bumped last, after the
// thread and the outcome are stored.
class RecordingListener final : public IArchiveListener
{
public:
    explicit RecordingListener(std::shared_ptr<Heard> heard) : _heard(std::move(heard)) {}
    ~RecordingListener() override { _heard->listenerGone = true; }

    void archiveDone(bool succeeded) override
    {
        uint32 threadId = 0;
        // Recorded so tests can compare it with CWizardArchiveRunner::getThreadId and prove the
        // callback came on the runner thread rather than the caller's.
        QvThread::getCurrentThreadId(&threadId);
        _heard->threadId = threadId;
        _heard->lastOutcome = succeeded;
        ++_heard->calls;
    }

private:
    const std::shared_ptr<Heard> _heard;
};

// Holds the runner inside getLongName until the test opens the gate.
class GatedProductAgent final : public CKVLWizardProductAgent
{
public:
    // The runner reaches this during its run. It signals entry, then blocks until open() is called
    // or kGuard elapses, then answers the base class's name. A promise can be set only once, so
    // each agent serves a single run.
    void getLongName(QvString& name) const override
    {
        _entered.set_value();
        _gate.wait_for(kGuard);
        CKVLWizardProductAgent::getLongName(name);
    }

    std::future<void> entered() { return _entered.get_future(); }
    void open() { _opened.set_value(); }

private:
    // Mutable because getLongName is const.
    mutable std::promise<void> _entered;
    std::promise<void> _opened;
    // Built from _opened, which is declared just above and so is already constructed. It is shared
    // so the const getLongName can wait on it.
    std::shared_future<void> _gate = _opened.get_future().share();
};

// What runArchive hands back after the runner has been joined and just before it is destroyed.
struct RunOutcome
{
    QvResult result;
    uint32 runnerThreadId = 0;
};

class CWizardArchiveRunnerTest : public ::testing::Test
{
protected:
    // The services manager must exist before tests register services, and the caching service is
    // initialised only after the report files are written. The closing log line gives the copy
    // known content before any test runs.
    void SetUp() override
    {
        _application.addFactory(CServicesManagerPlugin::makeFactory());
        _application.startPlugins();
        ASSERT_TRUE(getServicesManager(_manager).succeeded());
        QvString privateFolder;
        ASSERT_TRUE(getPrivateTempFolder(privateFolder).succeeded());
        _private = qvtest::utf8(privateFolder);
        fs::create_directories(_result);

        // The four report files the archive must carry under KVLWizard/. Their CRLF endings are
        // compared byte for byte.
        for (const char* name : {"KVLsummary.txt", "KVLregular.txt", "KVLnetTest.txt", "KVLbackup.txt"})
            writeFile(_report / name, std::string("report file ") + name + "\r\n");
        // A nested file that no expected entry lists: only the report folder's top-level files are
        // packed.
        writeFile(_report / "sub" / "inner.txt", "not packed");
        ASSERT_TRUE(_caching->init().succeeded());
        logToCopy(u"before packing");
    }

    // Stops the plugins started in SetUp, so each test gets a fresh services manager.
    void TearDown() override { _application.stopPlugins(); }

    static void writeFile(const fs::path& path, const std::string& content)
    {
        fs::create_directories(path.parent_path());
        // Binary mode writes CRLF and NUL bytes exactly as given, so zip contents can be compared
        // byte for byte.
        std::ofstream(path, std::ios::binary) << content;
    }

    // Kept out of SetUp because the failure cases run with no remote logging service or with a
    // different one.
    void registerCachingService() { ASSERT_TRUE(addService<IRemoteLoggingService>(*_manager, _caching).succeeded()); }

    void logToCopy(const QvChar* message)
    {
        // Uses level 1 with the fixed test time and the source fields "p" and "T", so fileLine(1,
        // u"p", u"T", message) reproduces the exact line the caching service writes.
        _caching->log(1, qvtest::kLogTime, u"p", u"T", nullptr, nullptr, message, 0);
    }

    // Product log trees under the private temp folder. makeProductTrees fills them, and the
    // refusal cases replace them with links, a file or a folder owned by someone else.
    fs::path morvaneTree() const { return _private / "MorvaneLogs" / "Tessarin"; }
    fs::path vaskelTree() const { return _private / "VaskelLogs" / "Tessarin"; }
    fs::path zip() const { return _result / "KVLWizardReport.zip"; }

    // Both product trees, as entries under "KVL/".
    Entries makeProductTrees() const
    {
        writeFile(morvaneTree() / "client.log", "client log\r\n");
        writeFile(morvaneTree() / "sub" / "older.log", "older client log\r\n");
        writeFile(vaskelTree() / "vaskel.log", "former client log\r\n");
        // The content is ten bytes that include a NUL, so the length is passed explicitly. It
        // checks that binary content survives packing.
        writeFile(vaskelTree() / "a" / "b" / "deep.log", std::string("\x00\x01\xFF binary", 10));
        // Both trees merge under the same KVL/ prefix, and each file keeps its path relative to
        // its own tree.
        return {{"KVL/client.log", morvaneTree() / "client.log"},
                {"KVL/sub/older.log", morvaneTree() / "sub" / "older.log"},
                {"KVL/vaskel.log", vaskelTree() / "vaskel.log"},
                {"KVL/a/b/deep.log", vaskelTree() / "a" / "b" / "deep.log"}};
    }

    Entries reportEntries() const
    {
        Entries entries;
        for (const char* name :
             {"KVLsummary.txt", "KVLregular.txt", "KVLnetTest.txt", "KVLbackup.txt", "KVLWizard.log"}) {
            // The copy KVLWizard.log comes last, so a test that expects it missing can drop it
            // with pop_back.
            entries.emplace_back(std::string("KVLWizard/") + name, _report / name);
        }
        return entries;
    }

    // The archive's order: by source path.
    static Entries inSourceOrder(Entries entries)
    {
        // Sorting compares whole source path strings. Within the report folder, FIFO sorts before
        // every KVL file, and uppercase W puts KVLWizard.log before the lowercase-named report
        // files.
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.second.string() < b.second.string(); });
        return entries;
    }

    static void expectZipOf(const fs::path& zip, const Entries& entries)
    {
        std::vector<std::string> names;
        for (const auto& entry : entries) names.push_back(entry.first);
        // The names go to external zip tools for a structural check. expectZipHolds then compares
        // each entry's bytes with its source file.
        qvtest::expectZipPassesTools(zip, names);
        qvtest::expectZipHolds(zip, entries);
    }

    RunOutcome runArchive(std::weak_ptr<IArchiveListener> listener, const fs::path& sourceFolder,
                          std::shared_ptr<CKVLWizardProductAgent> agent = std::make_shared<CKVLWizardProductAgent>())
    {
        // The runner takes the agent, a weak listener, the source folder and the result folder. It
        // is destroyed at return, after the join.
        CWizardArchiveRunner runner(std::move(agent), std::move(listener), qvtest::qvString(sourceFolder.string()),
                                    qvtest::qvString(_result.string()));
        EXPECT_EQ(runner.start().getCode(), QvError::eNoError);
        // Waits up to 60000 for the run to end. getResult and getThreadId are read only after the
        // join returns.
        EXPECT_EQ(runner.join(60000, true, false).getCode(), QvError::eNoError);
        return {runner.getResult(), runner.getThreadId()};
    }

    qvtest::TemporaryFolder _temporary;
    // Declared after _temporary and before _application, and members initialise in declaration
    // order. So TMPDIR already points into the temporary folder when the plugin application is
    // built.
    qvtest::ScopedEnvironmentVariable _tmpdir{"TMPDIR", _temporary.path().string()};
    CPluginApplication _application{{.commandLine = u"w.exe", .createLogFileCreator = false}};
    std::shared_ptr<IServicesManager> _manager;
    fs::path _private;
    const fs::path _report = _temporary.path() / "log" / "Report";
    const fs::path _result = _temporary.path() / "result" / "rpt0";
    // The caching service writes the report copy KVLWizard.log inside the report folder, which is
    // why reportEntries lists it.
    const std::shared_ptr<CCachingLoggingService> _caching =
        std::make_shared<CCachingLoggingService>(qvtest::qvString((_report / "KVLWizard.log").string()));
    const std::shared_ptr<Heard> _heard = std::make_shared<Heard>();
    const std::shared_ptr<RecordingListener> _listener = std::make_shared<RecordingListener>(_heard);
};

// On the success path the zip holds the five report entries and both product trees in source-path
// order. The listener hears true exactly once, on the runner's thread.
TEST_F(CWizardArchiveRunnerTest, PacksTheReportFolderAndBothProductLogTreesAndTellsTheListenerOnItsThread)
{
    registerCachingService();
    Entries expected = reportEntries();
    for (auto& entry : makeProductTrees()) expected.push_back(std::move(entry));

    const RunOutcome outcome = runArchive(_listener, _report);

    EXPECT_EQ(outcome.result.getCode(), QvError::eNoError) << qvtest::message(outcome.result);
    EXPECT_EQ(_heard->calls, 1);
    EXPECT_TRUE(_heard->lastOutcome);
    EXPECT_EQ(_heard->threadId, outcome.runnerThreadId);
    expectZipOf(zip(), inSourceOrder(expected));
}

TEST_F(CWizardArchiveRunnerTest, ALineLoggedWhilePackingIsKeptForTheCopyAndLeftOutOfTheZip)
{
    registerCachingService();
    // Every record logged in the process reaches the report copy at once, as the
    // log forwarding would hand it on. A FIFO in the report folder makes packing log
    // before the copy is packed: its source path comes first.
    qvtest::ScopedLogForwarder forwarder(std::make_shared<qvtest::RecordingLogSink>([this](const auto& record) {
        _caching->log(record.level, qvtest::kLogTime, u"p", u"T", nullptr, nullptr,
                      record.message.c_str(), 0);
    }));
    // mkfifo answers 0 on success. A FIFO is not a regular file, so packing leaves it out and logs
    // a line saying so.
    ASSERT_EQ(::mkfifo((_report / "FIFO").c_str(), 0600), 0);
    // A snapshot of the copy before the run. The packed copy must start with exactly these bytes.
    const std::string before = fileBytes(_report / "KVLWizard.log");

    const RunOutcome outcome = runArchive(_listener, _report);
    logToCopy(u"after packing");

    ASSERT_EQ(outcome.result.getCode(), QvError::eNoError) << qvtest::message(outcome.result);
    EXPECT_TRUE(_heard->lastOutcome);
    // unzip -p writes the packed copy's bytes to the output, so they can be compared with the file
    // on disk.
    const qvtest::ToolRun copy = qvtest::runTool({"/usr/bin/unzip", "-p", zip().string(), "KVLWizard/KVLWizard.log"});
    ASSERT_EQ(copy.exitStatus, 0) << copy.output;
    const std::string file = fileBytes(_report / "KVLWizard.log");
    const std::string leftOut = (_report / "FIFO").string() + "' is left out of the archive";
    // An rfind at position 0 tests for a prefix: the packed copy begins with what the file held
    // before the run.
    EXPECT_EQ(copy.output.rfind(before, 0), 0u) << copy.output;
    // The left-out line is logged before the copy is packed, yet the packed copy must not contain
    // it.
    EXPECT_EQ(copy.output.find(leftOut), std::string::npos) << copy.output;
    // The copy's lines come first, then those kept while packing, then the later ones.
    ASSERT_EQ(file.rfind(copy.output, 0), 0u) << file;
    // The search starts past the packed prefix, which proves the kept line was appended after the
    // copy was taken.
    const std::size_t keptLine = file.find(leftOut, copy.output.size());
    ASSERT_NE(keptLine, std::string::npos) << file;
    EXPECT_GT(file.find(fileLine(1, u"p", u"T", u"after packing")), keptLine);
}

TEST_F(CWizardArchiveRunnerTest, AReportCopyThatCannotBeOpenedAgainMakesTheOutcomeFalse)
{
    registerCachingService();
    // The copy vanishes while packing, when the FIFO before it is left out.
    const std::string leftOut = (_report / "FIFO").string() + "' is left out of the archive";
    qvtest::ScopedLogForwarder forwarder(std::make_shared<qvtest::RecordingLogSink>([&](const auto& record) {
        if (qvtest::utf8(record.message.c_str()).find(leftOut) != std::string::npos)
            fs::remove(_report / "KVLWizard.log");
    }));
    ASSERT_EQ(::mkfifo((_report / "FIFO").c_str(), 0600), 0);

    const RunOutcome outcome = runArchive(_listener, _report);

    // A vanished copy fails the run with eNotFound. The zip still holds the other four report
    // files, which come after the copy in source order.
    EXPECT_EQ(outcome.result.getCode(), QvError::eNotFound) << qvtest::message(outcome.result);
    EXPECT_EQ(_heard->calls, 1);
    EXPECT_FALSE(_heard->lastOutcome);
    Entries packed = reportEntries();
    packed.pop_back();  // the copy
    expectZipOf(zip(), inSourceOrder(packed));
}

TEST_F(CWizardArchiveRunnerTest, PacksOnlyProductLogTreesThatAreFoldersOfTheUser)
{
    registerCachingService();
    // Only root can chown a folder to another user, so that case is skipped otherwise.
    const bool isRoot = ::geteuid() == 0;
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::vector<fs::path> refused;
        bool needsRoot = false;  // only root can give a folder away
    } cases[] = {
        {"no product trees", [] {}, {}},
        {"links in place of the trees",
         [this] {
             writeFile(_temporary.path() / "elsewhere" / "secret.log", "someone else's");
             fs::create_directories(morvaneTree().parent_path());
             // A directory link and a file link take the trees' places. Both must be refused
             // rather than followed into the folder named elsewhere.
             fs::create_directory_symlink(_temporary.path() / "elsewhere", morvaneTree());
             fs::create_directories(vaskelTree().parent_path());
             fs::create_symlink(_temporary.path() / "elsewhere" / "secret.log", vaskelTree());
         },
         {morvaneTree(), vaskelTree()}},
        {"a file in place of a tree", [this] { writeFile(vaskelTree(), "a file"); }, {vaskelTree()}},
        {"a tree of another user",
         [this] {
             writeFile(morvaneTree() / "planted.log", "planted");
             // Gives the Morvane tree to another uid and gid. A return of 0 means chown succeeded.
             ASSERT_EQ(::chown(morvaneTree().c_str(), 65534, 65534), 0);
         },
         {morvaneTree()},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !isRoot) continue;
        // Each case starts with no product trees and no zip, so earlier cases leave nothing
        // behind.
        fs::remove_all(_private / "MorvaneLogs");
        fs::remove_all(_private / "VaskelLogs");
        fs::remove(zip());
        c.prepare();
        // Captures the log records of this run only, for the warning counts below.
        qvtest::LogCapture log;

        const RunOutcome outcome = runArchive(_listener, _report);

        EXPECT_EQ(outcome.result.getCode(), QvError::eNoError) << qvtest::message(outcome.result);
        EXPECT_TRUE(_heard->lastOutcome);
        // Whatever is refused, the run succeeds and the zip holds just the report entries.
        expectZipOf(zip(), inSourceOrder(reportEntries()));
        for (const fs::path& folder : c.refused) {
            const std::u16string line = u"The product log folder '" + qvtest::wide(qvtest::qvString(folder.string())) +
                                        u"' is left out of the archive";
            // Each refused folder gets exactly one level-2 record.
            EXPECT_EQ(log.countStartingWith(2, line), 1u) << folder;
        }
        // No other product-folder warnings appear, so trees that are absent or accepted raise
        // none.
        EXPECT_EQ(log.countStartingWith(2, u"The product log folder"), c.refused.size());
    }
}

// Which remote logging service, if any, a failure case registers before the run.
enum class RemoteLogging { eNone, eAnotherService, eCachingService };

struct FailureCase
{
    const char* name;
    RemoteLogging remoteLogging;
    bool reportFolderMissing;
    bool resultFolderMissing;
    // The result code the run is expected to answer.
    int32 code;
};

// Lets gtest print a case by its name in failure messages instead of its raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class CWizardArchiveRunnerFailureTest : public CWizardArchiveRunnerTest,
                                        public ::testing::WithParamInterface<FailureCase>
{
};

// In every case, no zip is left and the result folder is absent or empty. The listener still hears
// false once on the runner thread, and afterwards the caching service again writes new lines at
// once.
TEST_P(CWizardArchiveRunnerFailureTest, TellsTheListenerFalseLeavesNoZipAndTurnsTheOutputOnAgain)
{
    const FailureCase& c = GetParam();
    // Created in every case but registered only for eAnotherService, where it takes the place of
    // the caching service.
    const auto other = std::make_shared<qvtest::IgnoringRemoteLoggingService>();
    if (c.remoteLogging == RemoteLogging::eAnotherService) {
        ASSERT_TRUE(addService<IRemoteLoggingService>(*_manager, other).succeeded());
    }
    if (c.remoteLogging == RemoteLogging::eCachingService) registerCachingService();
    // Removed outright. The case expects eNotFound and accepts the folder either absent or empty
    // afterwards.
    if (c.resultFolderMissing) fs::remove_all(_result);
    // The trees exist so that each failure comes from the case's own setup, not from missing
    // product logs.
    makeProductTrees();

    // A path under the report folder that does not exist.
    const RunOutcome outcome = runArchive(_listener, c.reportFolderMissing ? _report / "missing" : _report);

    EXPECT_EQ(outcome.result.getCode(), c.code) << qvtest::message(outcome.result);
    EXPECT_EQ(_heard->calls, 1);
    EXPECT_FALSE(_heard->lastOutcome);
    EXPECT_EQ(_heard->threadId, outcome.runnerThreadId);
    EXPECT_FALSE(fs::exists(zip()));
    EXPECT_TRUE(!fs::exists(_result) || fs::is_empty(_result));
    // Written at once only when the output is on.
    logToCopy(u"after the failure");
    EXPECT_NE(fileBytes(_report / "KVLWizard.log").find(fileLine(1, u"p", u"T", u"after the failure")),
              std::string::npos);
}

// The last lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, CWizardArchiveRunnerFailureTest,
    ::testing::Values(FailureCase{"NoCachingLoggingService", RemoteLogging::eNone, false, false, QvError::eNotFound},
                      FailureCase{"AnotherRemoteLoggingService", RemoteLogging::eAnotherService, false, false,
                                  QvError::eInvalidType},
                      FailureCase{"ReportFolderMissing", RemoteLogging::eCachingService, true, false,
                                  QvError::eBadParameter},
                      FailureCase{"ResultFolderMissing", RemoteLogging::eCachingService, false, true,
                                  QvError::eNotFound}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Removing the Vaskel tree inside its "goes into the archive" record makes it vanish after its
// check but before its walk. The run still succeeds, with exactly one "could not be walked"
// warning.
TEST_F(CWizardArchiveRunnerTest, AProductLogTreeGoneBetweenItsCheckAndItsWalkIsLeftOutWithAWarning)
{
    registerCachingService();
    makeProductTrees();
    const std::u16string folder = qvtest::wide(qvtest::qvString(vaskelTree().string()));
    // The hook runs on the runner's thread while the test reads warnings after the join, so both
    // sides lock.
    std::mutex lock;
    std::vector<std::u16string> warnings;
    qvtest::ScopedLogForwarder forwarder(std::make_shared<qvtest::RecordingLogSink>([&](const auto& record) {
        if (record.message == u"The product log folder '" + folder + u"' goes into the archive")
            fs::remove_all(vaskelTree());
        const std::lock_guard<std::mutex> guard(lock);
        if (record.level == 2) warnings.push_back(record.message);
    }));

    const RunOutcome outcome = runArchive(_listener, _report);

    EXPECT_EQ(outcome.result.getCode(), QvError::eNoError) << qvtest::message(outcome.result);
    EXPECT_EQ(_heard->calls, 1);
    EXPECT_TRUE(_heard->lastOutcome);
    EXPECT_TRUE(fs::exists(zip()));
    const std::lock_guard<std::mutex> guard(lock);
    const std::u16string line = u"The product log folder '" + folder + u"' could not be walked";
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [&](const std::u16string& message) { return message.rfind(line, 0) == 0; }),
              1);
    // The output is on again after packing, so a new line reaches the file at once.
    logToCopy(u"after the packing");
    EXPECT_NE(fileBytes(_report / "KVLWizard.log").find(fileLine(1, u"p", u"T", u"after the packing")),
              std::string::npos);
}

// The runner holds the listener only weakly. Once the test drops the last strong reference in
// mid-run, the end is not reported, but the zip is still written.
TEST_F(CWizardArchiveRunnerTest, AListenerReleasedBeforeTheEndIsNotCalled)
{
    registerCachingService();
    const auto agent = std::make_shared<GatedProductAgent>();
    std::future<void> entered = agent->entered();
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>(_heard);
    CWizardArchiveRunner runner(agent, listener, qvtest::qvString(_report.string()),
                                qvtest::qvString(_result.string()));
    ASSERT_EQ(runner.start().getCode(), QvError::eNoError);
    // Ensures the runner is inside getLongName, so the listener is dropped while the run is in
    // flight.
    ASSERT_EQ(entered.wait_for(kGuard), std::future_status::ready);

    // Drops the only strong reference; listenerGone confirms the runner held none.
    listener.reset();
    EXPECT_TRUE(_heard->listenerGone);
    agent->open();
    ASSERT_EQ(runner.join(60000, true, false).getCode(), QvError::eNoError);

    EXPECT_EQ(runner.getResult().getCode(), QvError::eNoError);
    EXPECT_EQ(_heard->calls, 0);
    EXPECT_TRUE(fs::exists(zip()));
}

}  // namespace
}  // namespace wizard_archive_runner_test
