/*
 * Checks QvTask::execute on a real QvThread: the thread's log name during a task, result and
 * completion reporting, when handleFailure is called and which disposition it gives, QvEmptyTask,
 * and CCompositeTask running its queued tasks in order and closing afterwards. onThread runs each
 * body on a started thread and joins it, so results are read only after execution ends.
 */
#include "runtime/Shared/Threads/QvTask.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runtime/Shared/Threads/CCompositeTask.h"
#include "runtime/Shared/Threads/QvEmptyTask.h"
#include "tests/runtime/Shared/Threads/ThreadsTestSupport.h"
#include "tests/support/WideText.h"

namespace {

using qvtest::LambdaTask;
using qvtest::LambdaThread;

// Runs the function on a started QvThread named name and waits for it.
void onThread(const QvChar* name, const std::function<void(QvThread&)>& body)
{
    LambdaThread thread(name, [&](QvThread& self) {
        body(self);
        return QvResult(QvError::eNoError);
    });
    thread.start();
    // The join waits without limit, so every check after onThread sees the body finished.
    thread.join(QvSync::kInfinite, true, true);
}

TEST(QvTaskTest, ExecuteNamesTheThreadAfterTheTaskAndCompletesIt)
{
    std::u16string duringRun;
    std::u16string afterRun;
    auto task = std::make_shared<LambdaTask>(u"Fetch", 42, [&](QvThread&) {
        duringRun = qvtest::currentThreadLogName();
        return QvResult(QvError::eNoError);
    });
    // Before execute, the result is eIncomplete and completion is not signalled.
    EXPECT_EQ(task->getResult().getCode(), QvError::eIncomplete);
    EXPECT_EQ(task->waitForCompletion(0).getCode(), QvError::eTimeout);
    onThread(u"Worker", [&](QvThread& self) {
        int32 disposition = -1;
        EXPECT_EQ(task->execute(self, disposition).getCode(), QvError::eNoError);
        EXPECT_EQ(disposition, QvTask::kGoOn);
        afterRun = qvtest::currentThreadLogName();
    });
    // During the run, the log name is the thread name followed by the task name and id, each in
    // parentheses; afterwards the thread's own name is restored.
    EXPECT_EQ(duringRun, u"Worker(Fetch)(42)");
    EXPECT_EQ(afterRun, u"Worker");
    EXPECT_EQ(task->waitForCompletion(0).getCode(), QvError::eNoError);
    EXPECT_EQ(task->getResult().getCode(), QvError::eNoError);
    EXPECT_EQ(task->failuresHandled.load(), 0);
}

TEST(QvTaskTest, TaskLogNamesAreCutAt128Characters)
{
    const std::u16string longName(200, u'n');
    std::u16string duringRun;
    auto task = std::make_shared<LambdaTask>(longName.c_str(), 1, [&](QvThread&) {
        duringRun = qvtest::currentThreadLogName();
        return QvResult(QvError::eNoError);
    });
    onThread(u"W", [&](QvThread& self) {
        int32 disposition = 0;
        task->execute(self, disposition);
    });
    // The log name is cut to 128 characters: "W(" takes two, leaving 126 of the 200 n's and no
    // room for the closing parenthesis or the id.
    EXPECT_EQ(duringRun, u"W(" + longName.substr(0, 126));
}

TEST(QvTaskTest, AnythingButNoErrorAsksHandleFailure)
{
    struct Case
    {
        int32 code;
        int32 disposition;
        int handled;
        int32 expectedDisposition;
    };
    // The disposition given to each LambdaTask comes back from execute only when the failure
    // handler runs; any code but eNoError, success eYes included, calls it once, while eNoError
    // never calls it and leaves kGoOn.
    const Case cases[] = {
        {QvError::eSomeError, QvTask::kEndWorkerWithResult, 1, QvTask::kEndWorkerWithResult},
        {QvError::eTimeout, QvTask::kEndWorkerWithNoError, 1, QvTask::kEndWorkerWithNoError},
        {QvStatus::eYes, QvTask::kEndWorkerWithResult, 1, QvTask::kEndWorkerWithResult},   // success, not eNoError
        {QvError::eNoError, QvTask::kEndWorkerWithResult, 0, QvTask::kGoOn},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        auto task = std::make_shared<LambdaTask>(
            u"Failing", 7, [&](QvThread&) { return QvResult(c.code); }, c.disposition);
        int32 disposition = -1;
        onThread(u"W", [&](QvThread& self) { EXPECT_EQ(task->execute(self, disposition).getCode(), c.code); });
        EXPECT_EQ(disposition, c.expectedDisposition);
        EXPECT_EQ(task->failuresHandled.load(), c.handled);
        EXPECT_EQ(task->getResult().getCode(), c.code);
    }
}

TEST(QvTaskTest, BaseHandleFailureLogsAWarningAndGoesOn)
{
    qvtest::LogRecorder log;
    class Plain : public QvTask
    {
    public:
        Plain() : QvTask(u"Plain", 3) {}
        void run(QvResult& result, QvThread&) override { result = QvResult(QvError::eNotFound, u"gone"); }
    };
    auto task = std::make_shared<Plain>();
    int32 disposition = -1;
    onThread(u"W", [&](QvThread& self) { task->execute(self, disposition); });
    EXPECT_EQ(disposition, QvTask::kGoOn);
    // The base handleFailure writes the result's message "gone" at level 2 and leaves the
    // disposition at kGoOn.
    EXPECT_EQ(log.count(u"gone", 2), 1u);
}

TEST(QvEmptyTaskTest, NamedAndSucceeds)
{
    auto task = std::make_shared<QvEmptyTask>();
    // An empty task has the name QvEmptyTask and the id 0.
    EXPECT_EQ(qvtest::wide(task->getName()), u"QvEmptyTask");
    EXPECT_EQ(task->getId(), 0);
    onThread(u"W", [&](QvThread& self) {
        int32 disposition = -1;
        EXPECT_EQ(task->execute(self, disposition).getCode(), QvError::eNoError);
    });
}

TEST(CCompositeTaskTest, RunsItsTasksInOrderThenCloses)
{
    auto composite = std::make_shared<CCompositeTask>();
    EXPECT_EQ(qvtest::wide(composite->getName()), u"CompositeTask");
    std::vector<int> order;
    std::vector<std::shared_ptr<LambdaTask>> parts;
    for (int i = 0; i < 3; ++i) {
        parts.push_back(std::make_shared<LambdaTask>(u"Part", i, [&order, i](QvThread&) {
            order.push_back(i);
            return QvResult(i == 2 ? QvError::eBusy : QvError::eNoError);
        }));
        // add accepts each task while the composite is open and refuses a null one.
        EXPECT_TRUE(composite->add(parts.back()));
    }
    EXPECT_FALSE(composite->add(nullptr));
    onThread(u"W", [&](QvThread& self) {
        int32 disposition = 0;
        // The composite answers its last task's result.
        EXPECT_EQ(composite->execute(self, disposition).getCode(), QvError::eBusy);
    });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    // Every part reports completion, including the one whose result was eBusy: completion does not
    // mean a result of eNoError.
    for (const auto& part : parts) EXPECT_EQ(part->waitForCompletion(0).getCode(), QvError::eNoError);
    // After executing, the composite is closed and refuses further tasks.
    EXPECT_FALSE(composite->add(std::make_shared<QvEmptyTask>()));
}

TEST(CCompositeTaskTest, EmptyCompositeSucceedsAndStopLeavesTasksQueued)
{
    auto empty = std::make_shared<CCompositeTask>();
    onThread(u"W", [&](QvThread& self) {
        int32 disposition = 0;
        // An empty composite has nothing to run and answers eNoError.
        EXPECT_EQ(empty->execute(self, disposition).getCode(), QvError::eNoError);
    });

    auto composite = std::make_shared<CCompositeTask>();
    auto stopper = std::make_shared<LambdaTask>(u"Stopper", 1, [](QvThread& self) { return self.requestStop(); });
    auto later = std::make_shared<QvEmptyTask>();
    composite->add(stopper);
    composite->add(later);
    onThread(u"W", [&](QvThread& self) {
        int32 disposition = 0;
        composite->execute(self, disposition);
    });
    // The stop came before the second task was taken: it is still queued, and
    // the composite still open.
    EXPECT_EQ(later->waitForCompletion(0).getCode(), QvError::eTimeout);
    EXPECT_TRUE(composite->add(std::make_shared<QvEmptyTask>()));
}

} // namespace
