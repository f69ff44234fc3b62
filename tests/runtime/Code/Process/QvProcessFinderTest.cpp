/*
 * Tests finding and enumerating processes through the fixture's manager. Tests launch copies of
 * /bin/sleep under unique names and check how many matches findProcess and findProcesses report.
 * They also check that enumeration lists this process while a find never answers it, that a
 * visitor answering eEnd stops the walk, and that a process whose session cannot be told is
 * skipped with its message. TearDown terminates every sleeper still recorded, so none outlives its
 * test.
 */
#include "runtime/Code/Process/QvProcessFinder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "runtime/Code/Process/QvProcessVisitor.h"
#include "tests/runtime/Code/Process/ProcessManagerFixture.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::utf8;

class QvProcessFinderTest : public qvtest::ProcessManagerFixture
{
protected:
    std::shared_ptr<QvProcess> launchSleeper(const std::filesystem::path& program)
    {
        std::shared_ptr<QvProcess> process;
        // sleep is given "60", so the sleeper outlives the test; on a failed launch the EXPECT
        // fails and the returned pointer may be null.
        EXPECT_EQ(_manager->launch(&process, text(program), texts({"60"}), nullptr, nullptr, false).getCode(),
                  QvError::eNoError);
        return process;
    }

    // Sleepers end with the test, whatever happened.
    void TearDown() override
    {
        for (auto& sleeper : _sleepers) {
            // Null entries from failed launches are skipped.
            if (sleeper) sleeper->terminate();
        }
    }

    std::vector<std::shared_ptr<QvProcess>> _sleepers;
};

// Records every process visited; answers eEnd after `limit` of them.
class RecordingVisitor : public QvProcessVisitor
{
public:
    explicit RecordingVisitor(size_t limit = SIZE_MAX) : _limit(limit) {}

    QvResult visit(const QvString& imageName, const QvString& imagePath, uint32 processId) override
    {
        visited.push_back({utf8(imageName), utf8(imagePath), processId});
        // Answers eEnd once the count reaches the limit; the default of SIZE_MAX is never reached.
        return QvResult(visited.size() >= _limit ? QvError::eEnd : QvError::eNoError);
    }

    struct Visit
    {
        std::string name;
        std::string path;
        uint32 processId;
    };
    std::vector<Visit> visited;

private:
    size_t _limit;
};

TEST_F(QvProcessFinderTest, FindProcessAnswersTooManyForTwoMatchesAndNotFoundForNone)
{
    // A name of our own, in another case: image names compare without case.
    const std::filesystem::path program = uniqueProgram("/bin/sleep", "QvFinderSleep");
    _sleepers.push_back(launchSleeper(program));
    const std::string lowerName = [&] {
        std::string name = program.filename().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        return name;
    }();

    uint32 processId = 0;
    ASSERT_EQ(_manager->findProcess(QvString(lowerName.c_str()), true, processId).getCode(), QvError::eNoError);
    EXPECT_EQ(processId, _sleepers[0]->getProcessId());

    _sleepers.push_back(launchSleeper(program));
    processId = 0;
    // With two sleepers, findProcess answers eTooMany while findProcesses answers both ids; both
    // lists are sorted because the order is not fixed.
    EXPECT_EQ(_manager->findProcess(text(program.filename()), false, processId).getCode(), QvError::eTooMany);
    std::vector<uint32> found;
    EXPECT_EQ(_manager->findProcesses(text(program.filename()), false, found).getCode(), QvError::eNoError);
    std::sort(found.begin(), found.end());
    std::vector<uint32> expected = {_sleepers[0]->getProcessId(), _sleepers[1]->getProcessId()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);

    for (auto& sleeper : _sleepers) EXPECT_EQ(sleeper->terminate().getCode(), QvError::eNoError);
    _sleepers.clear();
    // Both sleepers were terminated, so nothing matches any more and the result is eNotFound.
    EXPECT_EQ(_manager->findProcess(text(program.filename()), false, processId).getCode(), QvError::eNotFound);
}

TEST_F(QvProcessFinderTest, CurrentProcessIsNeverFound)
{
    RecordingVisitor visitor;
    // Enumeration lists this process itself, with the probe program's path and file name.
    QvProcessFinder(*_manager).enumerate(visitor, false);
    const auto self = std::find_if(visitor.visited.begin(), visitor.visited.end(),
                                   [&](const auto& visit) { return visit.processId == _manager->getCurrentProcessId(); });
    ASSERT_NE(self, visitor.visited.end()) << "the finder itself lists this process";
    EXPECT_EQ(self->path, qvtest::childProbeProgram().string());
    EXPECT_EQ(self->name, qvtest::childProbeProgram().filename().string());

    // Other runs of this test program may match; this process never does.
    std::vector<uint32> found;
    // The result code is not checked; only the absence of this process's id matters.
    _manager->findProcesses(QvString(self->name.c_str()), true, found);
    EXPECT_EQ(std::count(found.begin(), found.end(), _manager->getCurrentProcessId()), 0);
}

TEST_F(QvProcessFinderTest, VisitorAnsweringEndStopsTheEnumeration)
{
    RecordingVisitor visitor(2);
    EXPECT_TRUE(QvProcessFinder(*_manager).enumerate(visitor, false).succeeded());
    // The walk stops after exactly two visits and still counts as success, so eEnd is not treated
    // as a failure.
    EXPECT_EQ(visitor.visited.size(), 2u);
}

// A manager that cannot tell the session of one process.
class SessionlessFor : public QvWinNtProcessManager
{
public:
    explicit SessionlessFor(uint32 processId) : _processId(processId) {}
    // For the chosen process this answers eNoAccess with "session unknown"; every other process
    // gets the normal answer.
    QvResult isInCurrentSession(uint32 processId) override
    {
        if (processId == _processId) return QvResult(QvError::eNoAccess, u"session unknown");
        return QvWinNtProcessManager::isInCurrentSession(processId);
    }

private:
    uint32 _processId;
};

TEST_F(QvProcessFinderTest, ProcessThatCannotBeAskedIsSkippedWithItsLineAndTheRestVisited)
{
    _sleepers.push_back(launchSleeper(uniqueProgram("/bin/sleep", "skipped")));
    const uint32 skipped = _sleepers[0]->getProcessId();
    auto manager = std::make_shared<SessionlessFor>(skipped);

    RecordingVisitor visitor;
    // With true, each process's session is asked; the refused one is left out and the result turns
    // to eSomeError, whose message carries the text followed by "(PID=n)".
    const QvResult result = QvProcessFinder(*manager).enumerate(visitor, true);
    EXPECT_EQ(result.getCode(), QvError::eSomeError);
    EXPECT_NE(qvtest::message(result).find("session unknown(PID=" + std::to_string(skipped) + ")"),
              std::string::npos)
        << qvtest::message(result);
    EXPECT_EQ(std::count_if(visitor.visited.begin(), visitor.visited.end(),
                            [&](const auto& visit) { return visit.processId == skipped; }),
              0);
    // The current process is still visited, so the walk went on past the process it could not ask.
    EXPECT_TRUE(std::any_of(visitor.visited.begin(), visitor.visited.end(),
                            [&](const auto& visit) { return visit.processId == manager->getCurrentProcessId(); }));
}

} // namespace
