/*
 * Checks that postMethodTask queues a call of a member function on a shared target to a worker
 * thread, with the arguments copied when the task is posted. All tasks are posted before the
 * worker starts, so they wait in its queue until start and flush run them in posting order.
 * Changing the source string after posting shows that the call sees the posting-time copy.
 * Dropping the only reference to a second target shows that the task does not keep a released
 * target alive.
 */
#include "comm/thread/MethodTaskPosting.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using comm::thread::postMethodTask;

namespace method_task_posting_test {

// Records what the worker hands it, in order.
class PostedCalls
{
public:
    void onEntry(QvLogEntry entry, int32 value)
    {
        // The value becomes one digit by offsetting from '0', so this holds only for 0 to 9: 7
        // gives "hello/7".
        calls.push_back(std::u16string(entry.message.getText()) + u"/" + std::u16string(1, char16_t(u'0' + value)));
    }
    void onCompact(QvCompactString text) { calls.push_back(std::u16string(u"compact:") + text.getText()); }
    void onText(QvString text) { calls.push_back(std::u16string(u"text:") + text.getText()); }

    std::vector<std::u16string> calls;
};

} // namespace method_task_posting_test

using namespace method_task_posting_test;

TEST(MethodTaskPostingTest, EachFormCallsTheMethodWithACopyOnTheWorker)
{
    QvWorkerThread worker(u"Poster", QvThread::kComNone);
    auto target = std::make_shared<PostedCalls>();
    QvLogEntry entry(2, u"t", u"p", u"th", u"f", u"c", u"hello");
    QvString text(u"plain");
    EXPECT_EQ(postMethodTask(worker, target, &PostedCalls::onEntry, entry, 7).getCode(), 2000);
    EXPECT_EQ(postMethodTask(worker, target, &PostedCalls::onCompact, QvCompactString(u"small")).getCode(), 2000);
    EXPECT_EQ(postMethodTask(worker, target, &PostedCalls::onText, text).getCode(), 2000);
    // This must come after the post and before the worker runs, or the check would not show a
    // copy.
    text = u"changed after posting";

    auto gone = std::make_shared<PostedCalls>();
    EXPECT_EQ(postMethodTask(worker, gone, &PostedCalls::onText, QvString(u"never")).getCode(), 2000);
    gone.reset();

    ASSERT_EQ(worker.start().getCode(), QvError::eNoError);
    EXPECT_EQ(worker.flush(QvSync::kInfinite, true).getCode(), QvError::eNoError);
    EXPECT_EQ(target->calls, (std::vector<std::u16string>{u"hello/7", u"compact:small", u"text:plain"}))
        << "the copies made at posting time, and nothing for a target that is gone";
    EXPECT_EQ(worker.stop().getCode(), QvError::eNoError);
}
