/*
 * Tests findOSDParent and the global deadlock event. findOSDParent starts at a process whose name
 * begins with a prefix and climbs through parents with matching names, returning the highest one
 * of that unbroken run. It returns 0 when the start does not match or does not exist. ProcessChain
 * forks a real child and grandchild with chosen names, and the tests build the event name from
 * this executable's name and the parent id found for this process. The event test checks that
 * setting only signals an event that already exists and never creates one.
 */
#include "runtime/Code/Security/QvGlobalDeadlockEvent.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/process/ProcessEntry.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvEvent.h"
#include "tests/support/LogCapture.h"

namespace {

// A child named childName with a grandchild named grandchildName, both waiting
// until the chain is destroyed.
class ProcessChain
{
public:
    // Two pipes. The children block reading release until the parent's write end closes in the
    // destructor, then see end-of-file and exit. report carries the grandchild's pid up to the
    // parent. If either pipe fails, _child stays -1 and ready() is false.
    ProcessChain(const char* childName, const char* grandchildName)
    {
        int release[2];
        int report[2];
        if (pipe(release) != 0 || pipe(report) != 0) return;
        _child = fork();
        if (_child == 0) {
            // Only async-signal-safe calls in the children of a threaded process.
            close(release[1]);
            close(report[0]);
            prctl(PR_SET_NAME, childName);
            // The child waits on the grandchild after its own release, so it only exits once the
            // grandchild has.
            const pid_t grandchild = fork();
            if (grandchild == 0) {
                prctl(PR_SET_NAME, grandchildName);
                char byte;
                while (read(release[0], &byte, 1) > 0) {
                }
                _exit(0);
            }
            (void)!write(report[1], &grandchild, sizeof grandchild);
            close(report[1]);
            char byte;
            while (read(release[0], &byte, 1) > 0) {
            }
            waitpid(grandchild, nullptr, 0);
            _exit(0);
        }
        close(release[0]);
        close(report[1]);
        _release = release[1];
        // Blocks until the child reports, so once construction ends either both pids are known or
        // ready() is false.
        if (read(report[0], &_grandchild, sizeof _grandchild) != sizeof _grandchild) _grandchild = -1;
        close(report[0]);
    }

    // Closing the write end releases both children. Waiting on the child also covers the
    // grandchild, which the child reaps before it exits.
    ~ProcessChain()
    {
        close(_release);
        if (_child > 0) waitpid(_child, nullptr, 0);
    }

    uint32 child() const { return static_cast<uint32>(_child); }
    uint32 grandchild() const { return static_cast<uint32>(_grandchild); }
    bool ready() const { return _child > 0 && _grandchild > 0; }

private:
    pid_t _child = -1;
    pid_t _grandchild = -1;
    int _release = -1;
};

TEST(FindOSDParentTest, AnswersTheTopOfTheUnbrokenChainOfMatchingNames)
{
    ProcessChain chain("osdwatch-child", "osdwatch-grand");
    ASSERT_TRUE(chain.ready());
    // The names are set right after fork: wait until the kernel shows them.
    for (int i = 0; i < 10000; ++i) {
        const auto entry = platform::process::readProcessEntry(chain.grandchild());
        if (entry && entry->name == "osdwatch-grand") break;
        usleep(1000);
    }
    qvtest::LogCapture log;
    struct Case
    {
        const char* what;
        uint32 processId;
        const QvChar* prefix;
        uint32 expected;
    };
    // Example: with prefix "osd", both the grandchild ("osdwatch-grand") and the child
    // ("osdwatch-child") match but the test process does not, so the walk stops at the child. With
    // "osdwatch-g" only the grandchild matches, so it returns itself.
    const Case cases[] = {
        {"grandchild, chain up to the child", chain.grandchild(), u"osd", chain.child()},
        {"child, whose parent does not match", chain.child(), u"osd", chain.child()},
        {"grandchild, whose parent does not match", chain.grandchild(), u"osdwatch-g", chain.grandchild()},
        {"a process that does not match", platform::process::currentProcessId(), u"osd", 0},
        {"no such process", 0x7FFFFFF0, u"osd", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(findOSDParent(c.processId, c.prefix), c.expected);
    }
    // The "found a parent" line is expected exactly twice, at level 6, for the two cases that
    // start at the grandchild.
    size_t found = 0;
    for (const auto& record : log.records()) {
        found += record.level == 6 && record.message == u"findOSDParent() - found a parent osdwatch-grand";
    }
    EXPECT_EQ(found, 2u);
}

// The watchdog's event name for this process.
QvString watchdogEventName()
{
    const std::string path = platform::process::currentExecutablePath();
    std::u16string prefix;
    // Takes up to three characters after the last '/' and lowercases them. With no '/', npos + 1
    // wraps to 0 and the path's start is used.
    for (char c : path.substr(path.find_last_of('/') + 1, 3)) {
        prefix += static_cast<char16_t>(std::tolower(static_cast<unsigned char>(c)));
    }
    QvString name;
    // The id is printed in hex, and it is 0 when no matching parent is found.
    name.format(u"%s_%x", prefix.c_str(), findOSDParent(platform::process::currentProcessId(), prefix.c_str()));
    return name;
}

TEST(QvGlobalDeadlockEventTest, SignalsOnlyAnEventThatTheWatchdogCreated)
{
    const QvString name = watchdogEventName();
    {
        qvtest::LogCapture log;
        // No event exists yet. A QvEvent made with this name afterwards is created without error
        // and is not set, so the call left nothing behind.
        QvGlobalDeadlockEvent::setGlobalDeadlockEvent();
        // Nothing was left behind for a watchdog that comes later.
        QvEvent later(name.getText(), 1, 3);
        EXPECT_EQ(later.getCreationStatus().getCode(), QvError::eNoError);
        EXPECT_EQ(later.isSet().getCode(), QvStatus::eNo);
    }

    QvEvent watchdog(name.getText(), 1, 3);
    ASSERT_EQ(watchdog.getCreationStatus().getCode(), QvError::eNoError);
    qvtest::LogCapture log;
    // Now the event exists, so the call opens it, sets it, and logs both the name it built and the
    // signal.
    QvGlobalDeadlockEvent::setGlobalDeadlockEvent();
    EXPECT_EQ(watchdog.isSet().getCode(), QvStatus::eYes);
    bool named = false;
    bool signalled = false;
    for (const auto& record : log.records()) {
        named |= record.message == u"QvGlobalDeadlockEvent::setGlobalDeadlockEvent() - created event name " +
                                       std::u16string(name.getText());
        signalled |= record.message == u"QvGlobalDeadlockEvent::setGlobalDeadlockEvent() - signaled event";
    }
    EXPECT_TRUE(named);
    EXPECT_TRUE(signalled);
}

} // namespace
