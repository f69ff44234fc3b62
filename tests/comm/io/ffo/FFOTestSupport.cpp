/*
 * Backs the fail-over test fixtures with two scoped helpers. The first is a statistics recorder
 * that copies each record into one process-wide list behind a mutex. StatisticsRecording empties
 * that list and installs the recorder when it is built, and uninstalls the recorder when it is
 * destroyed. The second is InstalledRegistry, which builds a CFFOMain whose clock and random
 * source read the fixture's own fields and whose connection factory returns fakes. It installs
 * that registry as the current one until the fixture is destroyed.
 */
#include "tests/comm/io/ffo/FFOTestSupport.h"

namespace comm::io::ffo::test_support {

namespace {

std::mutex recordedLock;
std::vector<RecordedStatistics> recorded;

QvResult recordStatistics(int32 format, int32 type, const int32* values, uint32 count)
{
    std::lock_guard<std::mutex> guard(recordedLock);
    // Copies count values starting at values, so the caller's array need not outlive the call; a
    // count of zero stores an empty list.
    recorded.push_back({format, type, std::vector<int32>(values, values + count)});
    return QvResult(QvError::eNoError);
}

} // namespace

StatisticsRecording::StatisticsRecording()
{
    {
        std::lock_guard<std::mutex> guard(recordedLock);
        // Emptying the list under the lock before installing the recorder leaves only records made
        // while this recording lives.
        recorded.clear();
    }
    comm::stats::installStatisticsRecorder(recordStatistics);
}

StatisticsRecording::~StatisticsRecording()
{
    comm::stats::installStatisticsRecorder(nullptr);
}

std::vector<RecordedStatistics> StatisticsRecording::records() const
{
    std::lock_guard<std::mutex> guard(recordedLock);
    // Returns a copy taken under the lock, so callers can read it while the recorder keeps
    // appending.
    return recorded;
}

std::vector<RecordedStatistics> StatisticsRecording::recordsOf(int32 type) const
{
    std::vector<RecordedStatistics> matching;
    for (auto& record : records()) {
        if (record.type == type) matching.push_back(record);
    }
    return matching;
}

InstalledRegistry::InstalledRegistry()
{
    CFFOMain::Sources sources;
    // The lambdas read the fields at each call, so a test changes the clock or the random answer
    // just by assigning them.
    sources.nowMicroseconds = [this] { return nowMicroseconds; };
    sources.random = [this](int32) { return randomAnswer; };
    sources.connectionFactory = [](const QvString& address, const QvString&, const std::vector<int32>&,
                                   CFFOMain::SocketProvider& out) {
        out = std::make_shared<FakeConnectionFactory>(address);
        return QvError::eNoError;
    };
    registry = std::make_shared<CFFOMain>(std::move(sources));
    CFFOMain::install(registry);
}

InstalledRegistry::~InstalledRegistry()
{
    CFFOMain::install(nullptr);
}

void InstalledRegistry::advanceSeconds(int64 seconds)
{
    // Three seconds adds 3000000 microseconds; the registry then runs whatever became due at the
    // new time.
    nowMicroseconds += seconds * 1000000;
    registry->runDueTasks();
}

} // namespace comm::io::ffo::test_support
