/*
 * Tests the two factories that build session quanta. SessionTaskFactory looks the session up by id
 * in a registry each time the quantum runs, so a session registered after the quantum was built is
 * still found. SessionQuantumFactory is bound to one session object and builds quanta only for
 * that session's id. CountingQuantumSession counts its runQuantum calls, and MapSessionRegistry
 * serves sessions from a map that a test can fill at any point.
 */
#include "comm/session/schedule/SessionQuantum.h"

#include <gtest/gtest.h>

#include <map>

namespace comm::session::schedule {
namespace {

class CountingQuantumSession : public IQuantumSession
{
public:
    explicit CountingQuantumSession(int64 id) : _id(id) {}
    int64 sessionId() const override { return _id; }
    // The count is the only trace a test has that a quantum reached this session.
    void runQuantum() override { ++quanta; }
    int quanta = 0;

private:
    int64 _id;
};

class MapSessionRegistry : public ISessionRegistry
{
public:
    // An unknown id gives a null pointer, which the quantum answers with 2000 without running
    // anything.
    std::shared_ptr<IQuantumSession> findSession(int64 sessionId) const override
    {
        const auto found = sessions.find(sessionId);
        return found == sessions.end() ? nullptr : found->second;
    }
    std::map<int64, std::shared_ptr<IQuantumSession>> sessions;
};

TEST(SessionQuantumTest, QuantaByIdFindTheirSessionWhenTheyRun)
{
    auto registry = std::make_shared<MapSessionRegistry>();
    SessionTaskFactory factory(registry);
    std::shared_ptr<comm::schedule::task::ITimedTask> task;
    // The task is due at 5000, carries kSessionAction and is not periodic, as the three checks
    // below show.
    ASSERT_EQ(factory.createTask(task, 12, 5000), 2000);
    EXPECT_EQ(task->time(), 5000);
    EXPECT_EQ(task->actionType(), comm::schedule::task::kSessionAction);
    EXPECT_FALSE(task->isPeriodic());

    std::shared_ptr<comm::schedule::task::ITaskAction> quantum;
    ASSERT_EQ(factory.createQuantum(quantum, 12), 2000);
    EXPECT_EQ(quantum->run(), 2000);   // no session yet: nothing to do
    auto session = std::make_shared<CountingQuantumSession>(12);
    // The session is registered only after the quantum exists, so the next run proves the lookup
    // happens at run time and not at creation.
    registry->sessions[12] = session;
    EXPECT_EQ(quantum->run(), 2000);
    EXPECT_EQ(session->quanta, 1);
    // After cancel, run answers 2028 and leaves the count at 1, so a cancelled quantum never
    // reaches its session.
    quantum->cancel();
    EXPECT_EQ(quantum->run(), 2028);
    EXPECT_EQ(session->quanta, 1);
}

TEST(SessionQuantumTest, BoundQuantaOnlyForTheLivingSessionOfThatId)
{
    auto session = std::make_shared<CountingQuantumSession>(3);
    SessionQuantumFactory factory(session);
    std::shared_ptr<comm::schedule::task::ITaskAction> quantum;
    // The id 4 differs from the bound session's id 3, so the factory refuses with 2008 and leaves
    // the out pointer empty.
    EXPECT_EQ(factory.createQuantum(quantum, 4), 2008);
    EXPECT_FALSE(quantum);
    ASSERT_EQ(factory.createQuantum(quantum, 3), 2000);
    EXPECT_EQ(quantum->run(), 2000);
    EXPECT_EQ(session->quanta, 1);

    session.reset();
    EXPECT_EQ(quantum->run(), 2000);   // the quantum does not keep its session alive
    // Once the session is gone, the factory itself refuses id 3, so it holds no strong reference
    // to the session either.
    EXPECT_EQ(factory.createQuantum(quantum, 3), 2008);
}

} // namespace
} // namespace comm::session::schedule
