// The neighbour connect status with its hold times, and the join signature.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comm/transport/rpc/ConnectStatus.h"
#include "comm/transport/rpc/JoinSignature.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "tests/support/comm/ThreadHarness.h"

namespace connect_status_test {

using comm::transport::rpc::ConnectStatus;

// Hold times are in milliseconds for statuses 0, 1 and 2; status 5 lies past the list, so it has
// none.
TEST(ConnectStatusTest, StatusesBecomePreviousOnlyAfterTheirHoldTime)
{
    // The status times are read from the harness, whose clock the test advances by hand.
    qvtest::ThreadHarness harness;
    ASSERT_TRUE(harness.ready());
    ConnectStatus status({1000, 2000, 0});
    EXPECT_FALSE(status.holdElapsed());
    status.set(1);
    EXPECT_EQ(status.current(), 1);
    EXPECT_EQ(status.previous(), 0) << "status 0 had not lasted its second";

    const int64 entered = status.enteredAt();
    harness.advanceMilliseconds(500);
    status.set(1);
    EXPECT_EQ(status.enteredAt(), entered) << "setting the current status changes nothing";

    // 500 + 1500 = 2000 ms have now passed since status 1 was entered, exactly its hold time, so
    // the hold has elapsed.
    harness.advanceMilliseconds(1500);
    EXPECT_TRUE(status.holdElapsed());
    // Status 1 held its full 2000 ms, so it becomes previous.
    status.set(5);
    EXPECT_EQ(status.previous(), 1);
    EXPECT_TRUE(status.holdElapsed()) << "status 5 has no hold time";
    // Status 5 becomes previous at once, with no clock advance, since it has no hold time to wait
    // out.
    status.set(2);
    EXPECT_EQ(status.previous(), 5);
    EXPECT_TRUE(status.holdElapsed()) << "a hold time of 0";
}

TEST(JoinSignatureTest, ChecksWhatHasArrived)
{
    struct Case
    {
        std::string bytes;
        int32 expected;
        uint32 positionAfter;
    };
    // Too short a prefix of JOIN gives 1005, any differing byte gives 1000 even before four have
    // arrived, and a full JOIN gives 1001 and consumes exactly four bytes; the position moves only
    // on a match, so trailing bytes stay unread.
    const std::vector<Case> cases = {
        {"", 1005, 0}, {"JO", 1005, 0}, {"JOIX", 1000, 0}, {"X", 1000, 0}, {"JOIN", 1001, 4}, {"JOINmore", 1001, 4},
    };
    for (const Case& item : cases) {
        QvMemStore store;
        // An empty case writes nothing, so the reader starts on an empty store.
        if (!item.bytes.empty()) store.write(item.bytes.data(), static_cast<uint32>(item.bytes.size()), 0);
        QvMemReader reader(store);
        EXPECT_EQ(comm::transport::rpc::checkJoinSignature(reader), item.expected) << item.bytes;
        EXPECT_EQ(reader.getPosition(), item.positionAfter) << item.bytes;
    }
    // The store must hold just the four bytes of JOIN, with nothing before or after.
    QvMemStore written;
    QvMemWriter writer(written);
    ASSERT_EQ(comm::transport::rpc::writeJoinSignature(writer), 2000);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.getData()), written.getSize()), "JOIN");
}

} // namespace connect_status_test
