/*
 * Walks StartableState through its one-way life. It can start only once, from the fresh state. A
 * stop, with or without a start before it, ends running, makes checkStarted succeed and rules out
 * any later start.
 */
#include "comm/thread/StartableState.h"

#include <gtest/gtest.h>

#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::thread {
namespace {

TEST(StartableStateTest, StartsOnceAndNeverAfterAStop)
{
    StartableState state;
    EXPECT_EQ(state.checkRunning(), QvError::eBadStatus);
    EXPECT_EQ(state.checkStarted(), QvError::eBadStatus);
    EXPECT_EQ(state.start(), QvError::eNoError);
    EXPECT_EQ(state.checkRunning(), QvError::eNoError);
    EXPECT_EQ(state.start(), QvError::eBadStatus);
    EXPECT_EQ(state.stop(), QvError::eNoError);
    EXPECT_EQ(state.checkRunning(), QvError::eBadStatus);
    EXPECT_EQ(state.checkStarted(), QvError::eNoError);
    EXPECT_EQ(state.start(), QvError::eBadStatus);
}

TEST(StartableStateTest, StoppedWithoutStartCountsAsStartedButCannotStart)
{
    StartableState state;
    // Stopping a fresh state is accepted.
    EXPECT_EQ(state.stop(), QvError::eNoError);
    EXPECT_EQ(state.checkStarted(), QvError::eNoError);
    EXPECT_EQ(state.start(), QvError::eBadStatus);
}

} // namespace
} // namespace comm::thread
