/*
 * Checks what removing a neighbour does to its delivery stream on an AdaptorAgent. The delivery
 * already running completes, while the delivery queued behind it and any delivery sent afterwards
 * are dropped. endRetiredStreams returns only after the running delivery has finished, and the
 * ended stream's thread is then reused by the next neighbour's stream. HeldNeighbour fixes the
 * timing by blocking inside one delivery until the test releases it.
 */
#include "comm/rpcapi/adaptor/AdaptorAgent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/Shared/Threads/QvThread.h"
#include "tests/comm/rpcapi/AgentTestSupport.h"

namespace rpcapi_testing {
namespace {

// The status whose delivery HeldNeighbour blocks in.
constexpr int32 kHeldStatus = 9;
// Bounds every wait here, so a hang fails the test instead of stalling it.
constexpr auto kBound = std::chrono::seconds(30);

// Notes the thread of each status delivery; the delivery of kHeldStatus holds
// its stream until released.
class HeldNeighbour final : public TestNeighbour
{
public:
    using TestNeighbour::TestNeighbour;

    // The thread is noted before any blocking, so the held delivery is counted too. finished is
    // set after the wait and before the base class records the status.
    int32 handleConnectionStatus(int32 status, int32 result) override
    {
        uint32 thread = 0;
        QvThread::getCurrentThreadId(&thread);
        {
            std::lock_guard<std::mutex> held(_mutex);
            _threads.push_back(thread);
        }
        if (status == kHeldStatus) {
            _entered.set_value();
            // Returns on release() or after kBound, whichever comes first.
            _release.get_future().wait_for(kBound);
            finished = true;
        }
        return TestNeighbour::handleConnectionStatus(status, result);
    }

    // std::promise::get_future may be called only once, so waitEntered and release each work a
    // single time per neighbour.
    bool waitEntered() { return _entered.get_future().wait_for(kBound) == std::future_status::ready; }
    void release() { _release.set_value(); }
    std::vector<uint32> threads()
    {
        std::lock_guard<std::mutex> held(_mutex);
        return _threads;
    }

    // Atomic because the delivery thread writes it and the ending thread reads it.
    std::atomic<bool> finished{false};

private:
    std::promise<void> _entered;
    std::promise<void> _release;
    std::mutex _mutex;
    std::vector<uint32> _threads;
};

TEST(AdaptorAgentStreamsTest, ARetiredStreamFinishesItsRunningDeliveryDropsTheRestAndItsThreadServesTheNextStream)
{
    comm::rpc::AdaptorAgent agent(7);
    HeldNeighbour first(1);
    ASSERT_EQ(agent.addNeighbor(&first), 2000);
    ASSERT_EQ(agent.deliverConnectionStatus(1, kHeldStatus, 2000), 2000);
    ASSERT_TRUE(first.waitEntered());
    // Queued while the stream is still blocked in the held delivery.
    ASSERT_EQ(agent.deliverConnectionStatus(1, 3, 2000), 2000);

    agent.removeNeighbor(1);
    EXPECT_EQ(agent.deliverConnectionStatus(1, 4, 2000), 2000) << "for nobody now: dropped";
    // The neighbour may go once the retired stream has ended: its running
    // delivery has finished by then, though it was released just before.
    std::atomic<bool> finishedWhenEnded{false};
    // Release and end run on one thread, so finished is read right after endRetiredStreams
    // returns.
    std::thread ending([&] {
        first.release();
        agent.endRetiredStreams();
        finishedWhenEnded = first.finished.load();
    });
    ending.join();
    EXPECT_TRUE(finishedWhenEnded);
    EXPECT_EQ(first.statuses(), (std::vector<std::pair<int32, int32>>{{kHeldStatus, 2000}}))
        << "the delivery queued behind the running one never ran";

    HeldNeighbour second(2);
    ASSERT_EQ(agent.addNeighbor(&second), 2000);
    EXPECT_EQ(second.getStream(), 2);
    ASSERT_EQ(agent.deliverConnectionStatus(2, 2, 2000), 2000);
    ASSERT_TRUE(eventually([&] { return !second.statuses().empty(); }));
    EXPECT_EQ(std::u16string(second.lastThread().getText()), u"DeliveryStream(2)(ConnectionStatusDelivery)(0)")
        << "the new stream's name";
    ASSERT_EQ(first.threads().size(), 1u);
    // Both neighbours saw exactly one delivery thread, and it is the same one.
    EXPECT_EQ(second.threads(), first.threads()) << "the ended stream's thread, kept rather than joined";

    agent.removeNeighbor(2);
    agent.endRetiredStreams();
    EXPECT_EQ(agent.shutdown(), 2000);
}

} // namespace
} // namespace rpcapi_testing
