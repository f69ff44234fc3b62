/*
 * Checks TaskState::transition against a table of moves. Each row gives the state before, the
 * state asked for, the expected answer and the state after. In the eNoError rows the state takes
 * the value asked for, except the move from 4 to 3, which answers eNoError and stays at 4. Every
 * eBadStatus row leaves the state as it was.
 */
#include "comm/schedule/task/TaskState.h"

#include <gtest/gtest.h>

#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::schedule::task {
namespace {

struct TaskStateMove
{
    int32 from;
    int32 requested;
    int32 answer;
    int32 after;
};

TEST(TaskStateTest, TransitionTable)
{
    const TaskStateMove moves[] = {
        {0, 0, QvError::eNoError, 0},   {2, 2, QvError::eNoError, 2},   {0, 4, QvError::eNoError, 4},
        {1, 4, QvError::eNoError, 4},   {2, 4, QvError::eNoError, 4},   {3, 4, QvError::eNoError, 4},
        {4, 3, QvError::eNoError, 4},   {0, 1, QvError::eNoError, 1},   {1, 2, QvError::eNoError, 2},
        {2, 3, QvError::eNoError, 3},   {3, 1, QvError::eNoError, 1},   {1, 3, QvError::eBadStatus, 1},
        {0, 2, QvError::eBadStatus, 0}, {4, 1, QvError::eBadStatus, 4}, {3, 2, QvError::eBadStatus, 3},
    };
    for (const TaskStateMove& move : moves) {
        // transition updates state through its reference, so the value after the call is checked
        // separately from the answer.
        int32 state = move.from;
        EXPECT_EQ(TaskState::transition(state, move.requested), move.answer) << move.from << "->" << move.requested;
        EXPECT_EQ(state, move.after) << move.from << "->" << move.requested;
    }
}

} // namespace
} // namespace comm::schedule::task
