/*
 * Tests VectoredHandlerList: add puts a handler first or last and returns a nonzero handle, remove
 * takes out exactly that addition, and dispatch calls handlers in order until one answers
 * kExceptionContinueExecution. Each handler appends its letter to gCalls, so the call order can be
 * compared as a string.
 */
#include "platform/crash/VectoredHandlerList.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::crash {
namespace {

std::string gCalls;

int32_t handlerA(ExceptionPointers*) { gCalls += 'A'; return kExceptionContinueSearch; }
int32_t handlerB(ExceptionPointers*) { gCalls += 'B'; return kExceptionContinueSearch; }
int32_t handlerC(ExceptionPointers*) { gCalls += 'C'; return kExceptionContinueSearch; }
int32_t resumer(ExceptionPointers*) { gCalls += 'R'; return kExceptionContinueExecution; }
int32_t executer(ExceptionPointers*) { gCalls += 'X'; return kExceptionExecuteHandler; }

std::string dispatchOnce(const VectoredHandlerList& list, int32_t* answer = nullptr)
{
    gCalls.clear();
    // A null ExceptionPointers is enough since these handlers never read it.
    const int32_t result = list.dispatch(nullptr);
    if (answer != nullptr) *answer = result;
    return gCalls;
}

TEST(VectoredHandlerListTest, CallsHandlersFirstAddedFirstAndLastAddedLast)
{
    VectoredHandlerList list;
    list.add(false, handlerB);
    // true places handlerA before the ones already added.
    list.add(true, handlerA);
    list.add(false, handlerC);
    int32_t answer = 0;
    EXPECT_EQ(dispatchOnce(list, &answer), "ABC");
    EXPECT_EQ(answer, kExceptionContinueSearch);
}

TEST(VectoredHandlerListTest, ContinueExecutionStopsTheWalkAndOtherAnswersDoNot)
{
    VectoredHandlerList list;
    list.add(false, handlerA);
    list.add(false, executer); // not a valid answer for a first-chance handler: search on
    list.add(false, resumer);
    list.add(false, handlerC);
    int32_t answer = 0;
    // The walk stops at resumer, so handlerC is never called.
    EXPECT_EQ(dispatchOnce(list, &answer), "AXR");
    EXPECT_EQ(answer, kExceptionContinueExecution);
}

TEST(VectoredHandlerListTest, RemovesExactlyTheAdditionOfTheHandle)
{
    VectoredHandlerList list;
    const uint64_t first = list.add(false, handlerA);
    const uint64_t second = list.add(false, handlerB);
    // The same handler added twice gets two handles, and removing first leaves the later addition.
    const uint64_t third = list.add(false, handlerA);
    ASSERT_NE(first, 0u);
    EXPECT_NE(first, third);
    EXPECT_TRUE(list.remove(first));
    EXPECT_EQ(dispatchOnce(list), "BA");
    EXPECT_FALSE(list.remove(first));
    EXPECT_TRUE(list.remove(third));
    EXPECT_TRUE(list.remove(second));
    EXPECT_EQ(dispatchOnce(list), "");
    // 0 is what add answers on failure, so remove refuses it.
    EXPECT_FALSE(list.remove(0));
}

TEST(VectoredHandlerListTest, RefusesNullHandlersAndAFullList)
{
    VectoredHandlerList list;
    EXPECT_EQ(list.add(true, nullptr), 0u);
    uint64_t handles[VectoredHandlerList::kCapacity];
    for (uint64_t& handle : handles) {
        handle = list.add(false, handlerA);
        ASSERT_NE(handle, 0u);
    }
    EXPECT_EQ(list.add(true, handlerB), 0u);
    EXPECT_TRUE(list.remove(handles[3]));
    EXPECT_NE(list.add(true, handlerB), 0u);
    // Removing one entry freed a slot, and the new first-placed B runs ahead of the remaining
    // kCapacity - 1 copies of A.
    EXPECT_EQ(dispatchOnce(list), "B" + std::string(VectoredHandlerList::kCapacity - 1, 'A'));
}

} // namespace
} // namespace platform::crash
