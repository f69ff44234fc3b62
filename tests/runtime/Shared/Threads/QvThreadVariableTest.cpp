/*
 * Tests a per-thread variable slot. allocate hands out a slot, and set stores a pointer for the
 * calling thread only. get reads that pointer back, or answers eNotInitialized with a null pointer
 * when this thread never set it. The first test sets a value on the main thread and lets a second
 * thread find the slot unset and store its own pointer, then checks that neither write shows in
 * the other thread.
 */
#include "runtime/Shared/Threads/QvThreadVariable.h"

#include <gtest/gtest.h>

#include <thread>

TEST(QvThreadVariableTest, EachThreadReadsOnlyTheValueItSet)
{
    int32 slot = QvThreadVariable::kNoSlot;
    ASSERT_EQ(QvThreadVariable::allocate(slot).getCode(), QvError::eNoError);
    ASSERT_NE(slot, QvThreadVariable::kNoSlot);

    int mine = 1;
    int theirs = 2;
    // read starts non-null so the next check proves that a failing get clears it to nullptr.
    void* read = &theirs;
    EXPECT_EQ(QvThreadVariable::get(slot, read).getCode(), QvError::eNotInitialized);
    EXPECT_EQ(read, nullptr);
    ASSERT_EQ(QvThreadVariable::set(slot, &mine).getCode(), QvError::eNoError);

    int32 otherBefore = 0;
    int32 otherAfter = 0;
    void* otherRead = nullptr;
    // The lambda captures by reference; joining before the checks read its three results keeps
    // those reads free of races.
    std::thread other([&] {
        void* value = nullptr;
        otherBefore = QvThreadVariable::get(slot, value).getCode();
        QvThreadVariable::set(slot, &theirs);
        otherAfter = QvThreadVariable::get(slot, otherRead).getCode();
    });
    other.join();
    EXPECT_EQ(otherBefore, QvError::eNotInitialized);
    EXPECT_EQ(otherAfter, QvError::eNoError);
    EXPECT_EQ(otherRead, &theirs);

    EXPECT_EQ(QvThreadVariable::get(slot, read).getCode(), QvError::eNoError);
    EXPECT_EQ(read, &mine);
    EXPECT_EQ(QvThreadVariable::release(slot).getCode(), QvError::eNoError);
}

TEST(QvThreadVariableTest, AnUnallocatedSlotIsNotInitialized)
{
    void* read = nullptr;
    int value = 0;
    // kNoSlot is refused by both get and set without any allocate.
    EXPECT_EQ(QvThreadVariable::get(QvThreadVariable::kNoSlot, read).getCode(), QvError::eNotInitialized);
    EXPECT_EQ(QvThreadVariable::set(QvThreadVariable::kNoSlot, &value).getCode(), QvError::eNotInitialized);
}
