// The neighbour manager over a factory of scripted neighbours.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "comm/session/rpc/IRpcNeighbor.h"
#include "comm/session/rpc/NeighborMgr.h"

namespace comm::session::rpc {
namespace {

// A call log shared by reference between the factory and each neighbour it makes, so one test can
// read the order of calls across all neighbours.
struct Calls
{
    // Neighbour ids, not connection ids, one per runQuantum call, so the order shows how the
    // manager walked its neighbours.
    std::vector<int32> quanta;
    // Connection ids in the order handleConnect was reached; a call the manager refuses before
    // reaching the neighbour adds nothing here.
    std::vector<int32> connects;
    std::vector<int32> disconnects;
};

// A neighbour whose answers are fixed, apart from getId, the derived connection id and the two
// public fields a test may change.
class ScriptedNeighbor final : public IRpcNeighbor
{
public:
    ScriptedNeighbor(int32 id, Calls& calls) : _id(id), _calls(calls) {}

    int32 getId() const override { return _id; }
    // The connection id is 100 plus the neighbour id: neighbour 1 is reached through connection
    // 101 and neighbour 3 through 103, while 999 matches no neighbour.
    int32 getConnectionId() const override { return 100 + _id; }
    int32 getKind() const override { return kNeighborKind; }
    bool acceptsConnectionEvents() const override { return accepts; }
    int32 getConnectivity() const override { return 0; }
    void disconnect() override {}
    // Logs the id and answers 2000 whatever connection it is given.
    int32 handleDisconnect(int32 connectionId) override
    {
        _calls.disconnects.push_back(connectionId);
        return 2000;
    }
    const config::ServerAddresses& getAddresses() const override { return _addresses; }
    bool isReconnectDue() const override { return false; }
    int32 connect() override { return 2000; }
    // Passes back the response's result code, so the manager's connected call yields whatever the
    // response carries, for example 9001.
    int32 handleConnect(int32 connectionId, const ConnectResponse& response) override
    {
        _calls.connects.push_back(connectionId);
        return response.resultCode;
    }
    bool isInUse() const override { return false; }
    void setInUse() override {}
    void clearInUse() override {}
    const QvString& getTicketName() const override { return _name; }
    int32 getStatus(int32) const override { return 2; }
    int32 getLastFailure() const override { return 2000; }
    bool isIdleArmed() const override { return false; }
    bool isIdleExpired() const override { return false; }
    int64 getIdleRemaining() const override { return 0; }
    void setIdleTimeout(int32) override {}
    void closeIdle() override {}
    // Logs the neighbour id, then answers the scripted code.
    int32 runQuantum() override
    {
        _calls.quanta.push_back(_id);
        return quantumAnswer;
    }

    // When false, the manager refuses connection events for this neighbour with eInvalidType and
    // never calls handleConnect.
    bool accepts = true;
    int32 quantumAnswer = 2000;

private:
    int32 _id;
    // A reference: Calls must outlive the neighbour. In the tests it is declared before the
    // factory and manager, so it is destroyed after them.
    Calls& _calls;
    config::ServerAddresses _addresses;
    QvString _name;
};

// Builds ScriptedNeighbors that share one Calls log; a test sets refusal to make the next
// createNeighbor fail with that code.
class ScriptedFactory final : public INeighborFactory
{
public:
    explicit ScriptedFactory(Calls& calls) : _calls(calls) {}
    int32 createNeighbor(int32 id, const ConnectProperties&, std::unique_ptr<IRpcNeighbor>& out) override
    {
        // The count rises before the refusal check, so refused attempts are counted too.
        ++made;
        // On refusal, out is left untouched and the manager gets the refusal code back.
        if (refusal != 2000) return refusal;
        out = std::make_unique<ScriptedNeighbor>(id, _calls);
        return 2000;
    }
    int made = 0;
    int32 refusal = 2000;

private:
    Calls& _calls;
};

// The downcast holds only because every neighbour in these managers comes from ScriptedFactory.
ScriptedNeighbor& scripted(IRpcNeighbor* neighbor) { return *static_cast<ScriptedNeighbor*>(neighbor); }

TEST(NeighborMgrTest, NeighboursByIdAndTheirConnections)
{
    Calls calls;
    ScriptedFactory factory(calls);
    NeighborMgr manager(&factory);
    IRpcNeighbor* first = nullptr;
    ASSERT_EQ(manager.add(1, ConnectProperties(), &first), 2000);
    IRpcNeighbor* second = nullptr;
    // The duplicate id is refused with eExists and the out pointer stays null. The factory count
    // stays at 1, so the manager checks the id before creating anything.
    EXPECT_EQ(manager.add(1, ConnectProperties(), &second), QvError::eExists);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(manager.find(1), first) << "the first neighbour stays";
    EXPECT_EQ(factory.made, 1);
    factory.refusal = QvError::eNotReady;
    // The factory's refusal code is passed through unchanged, and nothing is stored under id 2.
    EXPECT_EQ(manager.add(2, ConnectProperties()), QvError::eNotReady);
    EXPECT_EQ(manager.find(2), nullptr);
    factory.refusal = 2000;
    ASSERT_EQ(manager.add(3, ConnectProperties()), 2000);

    ConnectResponse joined;
    // Connection 101 resolves to neighbour 1 through its derived connection id.
    EXPECT_EQ(manager.connected(101, ConnectProperties(), joined), 2000);
    EXPECT_EQ(manager.connected(999, ConnectProperties(), joined), QvError::eNotFound);
    EXPECT_EQ(manager.disconnected(999), QvError::eNotFound);
    EXPECT_EQ(manager.disconnected(103), 2000);
    // Even a known connection gets eNotImplemented from changed.
    EXPECT_EQ(manager.changed(101, ConnectProperties(), joined), QvError::eNotImplemented);
    ConnectResponse refused;
    refused.resultCode = 9001;
    EXPECT_EQ(manager.connected(103, ConnectProperties(), refused), 9001);
    scripted(first).accepts = false;
    EXPECT_EQ(manager.connected(101, ConnectProperties(), joined), QvError::eInvalidType);
    // Only 101 and 103 reached handleConnect; the call refused with eInvalidType never got
    // through.
    EXPECT_EQ(calls.connects, (std::vector<int32>{101, 103}));
    EXPECT_EQ(calls.disconnects, std::vector<int32>{103});

    IRpcNeighbor* found = nullptr;
    EXPECT_EQ(manager.find(7, found), QvError::eNotFound);
    manager.remove(3);
    EXPECT_EQ(manager.find(3, found), QvError::eNotFound);
    // Only neighbour 1 is left: id 2 was never stored and id 3 was just removed.
    EXPECT_EQ(manager.neighbors().size(), 1u);
}

TEST(NeighborMgrTest, AQuantumRunsEveryNeighbourAndAnswersTheFirstFailure)
{
    Calls calls;
    ScriptedFactory factory(calls);
    NeighborMgr manager(&factory);
    // Ids are added in the order 3, 1, 2 so that the order of the quanta can be told apart from
    // the order of insertion.
    for (const int32 id : {3, 1, 2}) ASSERT_EQ(manager.add(id, ConnectProperties()), 2000);
    scripted(manager.find(2)).quantumAnswer = 2010;
    scripted(manager.find(3)).quantumAnswer = 2024;
    // Neighbour 2 answers 2010 and neighbour 3 answers 2024; the manager returns 2010, the first
    // answer other than 2000 in ascending id order.
    EXPECT_EQ(manager.runQuantum(), 2010);
    // Every neighbour ran, in ascending id order, and the answer from neighbour 2 did not stop the
    // walk.
    EXPECT_EQ(calls.quanta, (std::vector<int32>{1, 2, 3}));
}

} // namespace
} // namespace comm::session::rpc
