#include "platform/sync/Event.h"
#include "platform/sync/Mutex.h"
#include "platform/sync/Semaphore.h"
#include "platform/sync/Wait.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace platform::sync {
namespace named_object_test {
namespace {

uint32_t waitCode(KernelObject& object, uint32_t milliseconds)
{
    return waitForSingleObject(object, milliseconds).code;
}

TEST(NamedObjectTest, CreatingAnExistingNameOpensTheSameObject)
{
    Created<Event> first = Event::create(u"Global\\QVTEST_OPENED", true, false);
    ASSERT_EQ(first.error, kErrorSuccess);
    // The second create's kind and initial state do not matter: it opens.
    Created<Event> second = Event::create(u"Global\\QVTEST_OPENED", false, true);
    ASSERT_EQ(second.error, kErrorAlreadyExists);
    // Equal shared_ptrs mean the open returned the very instance the first create made.
    ASSERT_EQ(second.object, first.object);

    // The opener asked for auto-reset and signalled, yet the object keeps the first create's
    // manual reset and unset state.
    EXPECT_TRUE(second.object->isManualReset());
    EXPECT_EQ(waitCode(*second.object, 0), kWaitTimeout);
    first.object->set();
    // Setting the event through the first pointer is seen through the second, because both refer
    // to one object.
    EXPECT_EQ(waitCode(*second.object, 0), kWaitObject0);
}

TEST(NamedObjectTest, NamespacesFollowTheWindowsPrefixes)
{
    std::shared_ptr<Mutex> local = Mutex::create(u"Local\\QVTEST_SPACE").object;
    struct Case
    {
        const char16_t* name;
        bool sameAsLocal;
    };
    const Case cases[] = {
        {u"QVTEST_SPACE", true},
        {u"Local\\QVTEST_SPACE", true},
        {u"Global\\QVTEST_SPACE", false},
        {u"qvtest_space", false},
        {u"Local\\qvtest_space", false},
    };
    for (const Case& test : cases) {
        // The std::string range constructor narrows each char16_t to a char. This is readable here
        // because every name is ASCII.
        SCOPED_TRACE(std::string(test.name, test.name + std::char_traits<char16_t>::length(test.name)));
        Created<Mutex> created = Mutex::create(test.name);
        EXPECT_EQ(created.error, test.sameAsLocal ? kErrorAlreadyExists : kErrorSuccess);
        EXPECT_EQ(created.object == local, test.sameAsLocal);
    }
}

TEST(NamedObjectTest, NameHeldByAnotherKindGivesNoObject)
{
    std::shared_ptr<Event> event = Event::create(u"Global\\QVTEST_KIND", true, false).object;
    std::shared_ptr<Semaphore> semaphore = Semaphore::create(u"QVTEST_KIND", 0, 1).object;
    ASSERT_TRUE(event && semaphore);

    Created<Mutex> mutex = Mutex::create(u"Global\\QVTEST_KIND");
    // Asking for a mutex under the event's name neither opens the event nor creates a mutex.
    EXPECT_EQ(mutex.error, kErrorInvalidHandle);
    EXPECT_EQ(mutex.object, nullptr);

    Created<Event> asEvent = Event::create(u"Local\\QVTEST_KIND", true, false);
    EXPECT_EQ(asEvent.error, kErrorInvalidHandle);
    EXPECT_EQ(asEvent.object, nullptr);
}

TEST(NamedObjectTest, BadNamesAreRefused)
{
    // "Global\\" is 7 characters, so with kMaximumNameLength - 7 letters after it the whole name
    // is exactly kMaximumNameLength long. One more letter is refused.
    const std::u16string longest = u"Global\\" + std::u16string(kMaximumNameLength - 7, u'N');
    struct Case
    {
        std::u16string name;
        uint32_t error;
    };
    const Case cases[] = {
        {u"Global\\", kErrorInvalidName},
        {u"Local\\", kErrorInvalidName},
        {u"Local\\A\\B", kErrorPathNotFound},
        {u"Session\\1\\A", kErrorPathNotFound},
        {longest, kErrorSuccess},
        {longest + u"N", kErrorFilenameExceedsRange},
    };
    for (const Case& test : cases) {
        // A u16string cannot go straight into the trace, so each case is identified by its length.
        SCOPED_TRACE(test.name.size());
        Created<Event> created = Event::create(test.name, true, false);
        EXPECT_EQ(created.error, test.error);
        EXPECT_EQ(created.object != nullptr, test.error == kErrorSuccess);
    }
}

TEST(NamedObjectTest, NameIsFreedWithTheLastHandle)
{
    Created<Event> first = Event::create(u"QVTEST_FREED", true, true);
    ASSERT_EQ(first.error, kErrorSuccess);
    // The copy keeps the object, and so its name, alive after first's pointer is reset.
    std::shared_ptr<Event> copy = first.object;
    first.object.reset();
    EXPECT_EQ(Event::create(u"QVTEST_FREED", true, false).error, kErrorAlreadyExists);

    copy.reset();
    // Once the last pointer is gone, the same name creates a new object. It is unsignalled as
    // asked, where the old one was created signalled.
    Created<Event> fresh = Event::create(u"QVTEST_FREED", true, false);
    EXPECT_EQ(fresh.error, kErrorSuccess);
    EXPECT_EQ(waitCode(*fresh.object, 0), kWaitTimeout);

    // A name freed by one kind may be taken by another.
    fresh.object.reset();
    EXPECT_EQ(Mutex::create(u"QVTEST_FREED").error, kErrorSuccess);
}

TEST(NamedObjectTest, OpeningASemaphoreKeepsItsCounts)
{
    std::shared_ptr<Semaphore> created = Semaphore::create(u"QVTEST_COUNTS", 1, 1).object;
    // The opener's initial count 5 and maximum 10 are ignored. The semaphore keeps count 1 and
    // maximum 1, so adding 1 exceeds the maximum.
    Created<Semaphore> opened = Semaphore::create(u"QVTEST_COUNTS", 5, 10);
    ASSERT_EQ(opened.error, kErrorAlreadyExists);
    EXPECT_EQ(opened.object->release(1), kErrorTooManyPosts);
}

TEST(NamedObjectTest, ConcurrentCreatesAgreeOnOneObject)
{
    constexpr int kThreads = 8;
    std::vector<Created<Event>> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // Each thread writes only its own slot, so results needs no lock. The joins below finish
        // before results is read.
        threads.emplace_back([&results, i] { results[i] = Event::create(u"Global\\QVTEST_RACE", true, false); });
    }
    for (std::thread& thread : threads) thread.join();

    int createdCount = 0;
    for (const Created<Event>& result : results) {
        // Every thread must hold the same instance, and exactly one of them may report that it
        // created it.
        EXPECT_EQ(result.object, results[0].object);
        if (result.error == kErrorSuccess) ++createdCount;
        else {
            EXPECT_EQ(result.error, kErrorAlreadyExists);
        }
    }
    EXPECT_EQ(createdCount, 1);
}

} // namespace
} // namespace named_object_test
} // namespace platform::sync
