// The registry monitor over a temporary registry root: changes of a watched key's
// values reach the listener on the coordinator's thread, also when another process
// makes them, and a removed monitor tells its listener it has stopped.

#include "sockets/JInet/Sniff/JRegMonitor.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/registry/RegistryConstants.h"
#include "platform/registry/RegistryKey.h"
#include "sockets/JInet/Assembly/JInetLibraryServiceFactory.h"
#include "sockets/JInet/Sniff/IRegMonitorListener.h"
#include "sockets/JInet/Sniff/JRegMonitorCoordinator.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TemporaryRegistryRoot.h"

namespace sockets::jinet {
namespace {

namespace reg = platform::registry;
using namespace std::chrono_literals;

constexpr const char16_t* kWatchedPath = u"Software\\MorvaneInc\\Watched";

class RecordingRegListener final : public IRegMonitorListener
{
public:
    void onRegistryChanged() override { _add(_changes); }
    void onRegistryMonitorStopped() override { _add(_stops); }

    // Waits (20 s at most: only a fault waits that long) until the counts are reached.
    bool waitFor(int changes, int stops = 0)
    {
        std::unique_lock lock(_lock);
        return _changed.wait_for(lock, 20s, [&] { return _changes >= changes && _stops >= stops; });
    }
    int changes() const
    {
        std::lock_guard lock(_lock);
        return _changes;
    }
    int stops() const
    {
        std::lock_guard lock(_lock);
        return _stops;
    }

private:
    void _add(int& counter)
    {
        std::lock_guard lock(_lock);
        ++counter;
        _changed.notify_all();
    }

    mutable std::mutex _lock;
    std::condition_variable _changed;
    int _changes = 0;
    int _stops = 0;
};

void setDword(const char16_t* path, const char16_t* name, uint32 value)
{
    reg::RegistryKey key;
    ASSERT_EQ(reg::RegistryKey(reg::PredefinedKey::CurrentUser).createKey(path, reg::kKeyAllAccess, key), 0u);
    ASSERT_EQ(key.setValue(name, reg::kRegDword, reinterpret_cast<const uint8*>(&value), sizeof value), 0u);
}

// Another process that sets a value when told to. It is forked before the test
// starts any thread, so that it never inherits a lock held by one.
class ChildWriter
{
public:
    ChildWriter(const char16_t* path, const char16_t* name, uint32 value)
    {
        int go[2] = {-1, -1};
        EXPECT_EQ(::pipe(go), 0);
        _child = ::fork();
        if (_child == 0) {
            ::close(go[1]);
            char signal = 0;
            const bool told = ::read(go[0], &signal, 1) == 1;
            reg::RegistryKey key;
            const bool done =
                told && reg::RegistryKey(reg::PredefinedKey::CurrentUser).openKey(path, reg::kKeySetValue, key) == 0 &&
                key.setValue(name, reg::kRegDword, reinterpret_cast<const uint8*>(&value), sizeof value) == 0;
            ::_exit(done ? 0 : 1);
        }
        ::close(go[0]);
        _go = go[1];
    }
    // Also ends a child that was never told (it then writes nothing).
    ~ChildWriter()
    {
        if (_go >= 0) ::close(_go);
        if (_child > 0) ::waitpid(_child, nullptr, 0);
    }

    // Lets the child write and waits for it: true when it did.
    bool write()
    {
        const char signal = 1;
        const bool told = ::write(_go, &signal, 1) == 1;
        ::close(_go);
        _go = -1;
        int status = 0;
        const bool ended = ::waitpid(_child, &status, 0) == _child;
        _child = -1;
        return told && ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t _child = -1;
    int _go = -1;
};

std::shared_ptr<JRegMonitor> makeMonitor(uint32 access, const std::shared_ptr<IRegMonitorListener>& listener)
{
    reg::RegistryKey key;
    EXPECT_EQ(reg::RegistryKey(reg::PredefinedKey::CurrentUser).createKey(kWatchedPath, access, key), 0u);
    auto monitor = std::make_shared<JRegMonitor>();
    monitor->setName(QvString(u"TestMonitor"));
    monitor->setListener(listener);
    monitor->setKey(std::move(key));
    return monitor;
}

TEST(JRegMonitorTest, EveryValueChangeOfTheKeyReachesTheListenerUntilTheMonitorIsRemoved)
{
    qvtest::TemporaryRegistryRoot root;
    setDword(kWatchedPath, u"Zeroth", 0);
    ChildWriter otherProcess(kWatchedPath, u"Second", 2);
    qvtest::LogCapture capture;
    auto listener = std::make_shared<RecordingRegListener>();
    auto coordinator = std::make_shared<JRegMonitorCoordinator>();
    const std::shared_ptr<JRegMonitor> monitor = makeMonitor(reg::kKeyNotify | reg::kKeyQueryValue, listener);

    coordinator->addMonitor(monitor);
    ASSERT_TRUE(listener->waitFor(1));
    EXPECT_GE(capture.count(1, u"TestMonitor: received registry change notification"), 1u);

    setDword(kWatchedPath, u"First", 1);
    ASSERT_TRUE(listener->waitFor(2));
    EXPECT_GE(capture.count(1, u"TestMonitor: installed registry hook"), 1u);
    ASSERT_TRUE(otherProcess.write());
    ASSERT_TRUE(listener->waitFor(3));
    // A sub-key's values are not watched; the next change of the key's own is one more.
    setDword(u"Software\\MorvaneInc\\Watched\\Below", u"Third", 3);
    setDword(kWatchedPath, u"Fourth", 4);
    ASSERT_TRUE(listener->waitFor(4));

    coordinator->removeMonitor(monitor.get());
    ASSERT_TRUE(listener->waitFor(4, 1));
    coordinator.reset(); // joins the thread: nothing more comes
    EXPECT_EQ(listener->changes(), 4);
    EXPECT_EQ(listener->stops(), 1);
}

// Changes the watched key from inside its first call, as a listener that
// stores what it read may: that change must be heard too.
class WritingRegListener final : public IRegMonitorListener
{
public:
    void onRegistryChanged() override
    {
        if (_recorder.changes() == 0) setDword(kWatchedPath, u"FromListener", 1);
        _recorder.onRegistryChanged();
    }
    void onRegistryMonitorStopped() override { _recorder.onRegistryMonitorStopped(); }
    bool waitFor(int changes) { return _recorder.waitFor(changes); }

private:
    RecordingRegListener _recorder;
};

TEST(JRegMonitorTest, AChangeMadeWhileTheListenerRunsGivesOneMoreCall)
{
    qvtest::TemporaryRegistryRoot root;
    auto listener = std::make_shared<WritingRegListener>();
    auto coordinator = std::make_shared<JRegMonitorCoordinator>();
    coordinator->addMonitor(makeMonitor(reg::kKeyNotify | reg::kKeyQueryValue, listener));
    EXPECT_TRUE(listener->waitFor(2));
}

TEST(JRegMonitorTest, AKeyWithoutNotifyAccessIsReportedOnceAndStaysSilent)
{
    qvtest::TemporaryRegistryRoot root;
    qvtest::LogCapture capture;
    auto listener = std::make_shared<RecordingRegListener>();
    auto coordinator = std::make_shared<JRegMonitorCoordinator>();
    coordinator->addMonitor(makeMonitor(reg::kKeyQueryValue, listener));
    ASSERT_TRUE(listener->waitFor(1));

    setDword(kWatchedPath, u"First", 1);
    // Still added when the thread ends: the stop is reported then, once.
    coordinator.reset();
    EXPECT_EQ(listener->changes(), 1);
    EXPECT_EQ(listener->stops(), 1);
    EXPECT_EQ(capture.count(1, u"TestMonitor: failed to install registry hook, err=5"), 1u);
    EXPECT_EQ(capture.count(1, u"TestMonitor: installed registry hook"), 0u);
}

TEST(JRegMonitorTest, TheLibraryFactoryMakesTheCoordinatorAndItsMonitors)
{
    JInetLibraryServiceFactory factory;
    std::shared_ptr<IRegMonitorCoordinator> coordinator;
    std::shared_ptr<IRegMonitor> monitor;
    ASSERT_TRUE(factory.createRegMonitorCoordinator(coordinator).succeeded());
    ASSERT_TRUE(factory.createRegMonitor(monitor).succeeded());
    EXPECT_EQ(coordinator->getServiceId(), 400);
    EXPECT_TRUE(std::dynamic_pointer_cast<JRegMonitorCoordinator>(coordinator));
    EXPECT_TRUE(std::dynamic_pointer_cast<JRegMonitor>(monitor));
}

} // namespace
} // namespace sockets::jinet
