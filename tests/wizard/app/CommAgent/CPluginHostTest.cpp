/*
 * Tests the plugin host inside a plugin application. Factories are registered by name, and
 * getPlugin makes an instance through its factory and hands back that same instance while someone
 * holds it. For factories that hold an application reference, the application's reference count
 * decides when the application starts quitting. Other tests cover host listeners hearing of
 * creation and deletion, notifications reaching plugins through the notification interface, lookup
 * with no application, and stopPlugins releasing instances and stopping the pool. StubPlugin's
 * living counter lets the tests see when a plugin is destroyed.
 */
#include "wizard/app/CommAgent/CPluginHost.h"

#include <gtest/gtest.h>

#include <memory>

#include "PluginFrameworkTestSupport.h"
#include "runtime/Shared/Threads/QvDynamicThreadPool.h"
#include "runtime/Shared/Threads/QvEmptyTask.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WideText.h"
#include "wizard/app/CommAgent/CPluginApplication.h"
#include "wizard/app/CommAgent/CPluginFactory.h"
#include "wizard/app/CommAgent/CServicesManagerPlugin.h"
#include "wizard/app/CommAgent/IPluginNotification.h"
#include "wizard/app/CommAgent/PluginLookup.h"

namespace plugin_framework_test {
namespace {

// Flags for a plugin that tells the host when it is deleted and holds an application reference
// while it lives. Releasing such a plugin is what can quit the application.
constexpr uint32 kUiFlags = CPluginFactory::kNotifyHostOnDeletion | CPluginFactory::kHoldsAppRef;

// Options shared by every test here: a fixed command line and no log file creator.
CPluginApplicationOptions testOptions()
{
    return {.commandLine = u"w.exe", .createLogFileCreator = false};
}

// A factory whose create fails, counting the calls.
class FailingFactory final : public IPluginFactory
{
public:
    // Counts create calls, so a test can check that the host tried exactly once.
    int calls = 0;

    QvResult create(std::shared_ptr<IPlugin>&) override
    {
        ++calls;
        // Always fails with eNoMemory and leaves the out pointer untouched.
        return QvResult(QvError::eNoMemory);
    }
    void setHost(const std::weak_ptr<IPluginDeletionSink>&) override {}
    void getName(QvString& name) const override { name = u"Failing"; }
    // Claims an application reference, so the host takes one for this factory and must give it
    // back when create fails.
    bool holdsAppRef() const override { return true; }
    QvResult releaseInstance() override { return QvResult(QvError::eNoError); }
};

// Wraps CPluginFactory::make with a maker that bumps created, so a test can count how many
// instances the host asked for. The counter is captured by reference and must outlive the factory.
std::shared_ptr<CPluginFactory> countingFactory(const QvChar* name, uint32 flags, int& created)
{
    return CPluginFactory::make(name, flags, [&created] {
        ++created;
        return std::make_unique<StubPlugin>();
    });
}

TEST(CPluginHostTest, RegistrationAndLookUpAnswersTheirCodes)
{
    CPluginApplication application(testOptions());
    CPluginHost& host = application.getPluginHost();
    int created = 0;
    ASSERT_TRUE(host.addPlugin(countingFactory(u"Stub", 0, created)).succeeded());

    struct Case
    {
        const char* what;
        QvResult result;
        int32 code;
    };
    std::shared_ptr<IPlugin> plugin;
    // Every call runs in order while the table is built, before any check. Each is expected to
    // fail without creating anything, except the forwarding-flags call, which is expected to
    // answer eNoError even though no forwarder is set. The "stub" case shows that name lookup is
    // case-sensitive.
    const Case cases[] = {
        {"same name again", host.addPlugin(countingFactory(u"Stub", kUiFlags, created)), QvError::eExists},
        {"null factory", host.addPlugin(nullptr), QvError::ePreconditionFailed},
        {"unknown name", host.getPlugin(u"Unknown", plugin), QvError::eNotFound},
        {"name in another case", host.getPlugin(u"stub", plugin), QvError::eNotFound},
        {"null notification text", host.notifyPlugins(nullptr, 0), QvError::ePreconditionFailed},
        {"forwarding flags without a forwarder", host.setForwardingFlags(true, true, false), QvError::eNoError},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        EXPECT_EQ(entry.result.getCode(), entry.code) << qvtest::message(entry.result);
    }
    // No lookup matched a registered name, so the factory's maker never ran.
    EXPECT_EQ(created, 0);
}

TEST(CPluginHostTest, APluginIsMadeOnceWhileItIsHeld)
{
    CPluginApplication application(testOptions());
    CPluginHost& host = application.getPluginHost();
    int created = 0;
    ASSERT_TRUE(host.addPlugin(countingFactory(u"WizardUI", kUiFlags, created)).succeeded());

    std::shared_ptr<IPlugin> first;
    std::shared_ptr<IPlugin> second;
    ASSERT_TRUE(host.getPlugin(u"WizardUI", first).succeeded());
    ASSERT_TRUE(host.getPlugin(u"WizardUI", second).succeeded());
    // The second lookup returns the same instance because the first holder still keeps it alive.
    EXPECT_EQ(first, second);
    EXPECT_EQ(created, 1);

    // Unsupported ids are refused.
    std::shared_ptr<void> answered;
    // Even the IPlugin id itself counts as unsupported for StubPlugin.
    EXPECT_EQ(first->queryInterface(IPlugin::kInterfaceId, answered).getCode(), QvError::eInvalidType);
}

TEST(CPluginHostTest, AFailedCreateGivesBackTheApplicationReferenceItTook)
{
    CPluginApplication application(testOptions());
    auto failing = std::make_shared<FailingFactory>();
    ASSERT_TRUE(application.getPluginHost().addPlugin(failing).succeeded());
    std::shared_ptr<IPlugin> plugin;
    // The factory's error code passes through getPlugin unchanged, and the out pointer stays null.
    EXPECT_EQ(application.getPluginHost().getPlugin(u"Failing", plugin).getCode(), QvError::eNoMemory);
    EXPECT_FALSE(plugin);
    EXPECT_EQ(failing->calls, 1);

    // The count went back to zero, which quits.
    EXPECT_TRUE(application.isQuitting());
}

TEST(CPluginHostTest, TheLastHolderOfAReferencePluginQuitsTheApplication)
{
    CPluginApplication application(testOptions());
    CPluginHost& host = application.getPluginHost();
    int uiCreated = 0;
    ASSERT_TRUE(host.addPlugin(CServicesManagerPlugin::makeFactory()).succeeded());
    ASSERT_TRUE(host.addPlugin(countingFactory(u"WizardUI", kUiFlags, uiCreated)).succeeded());

    std::shared_ptr<IPlugin> ui;
    ASSERT_TRUE(host.getPlugin(u"WizardUI", ui).succeeded());
    EXPECT_FALSE(application.isQuitting());
    // One reference is held: one more and one less leave the count above zero.
    ASSERT_TRUE(application.addRef().succeeded());
    application.release();
    EXPECT_FALSE(application.isQuitting());

    // Takes a snapshot because sLiving is static and shared with the other tests.
    const int livingBefore = StubPlugin::sLiving;
    qvtest::LogCapture capture;
    // Dropping the last holder destroys the UI plugin, which releases the application reference it
    // held. That brings the count to zero and starts quitting.
    ui.reset();
    EXPECT_EQ(StubPlugin::sLiving, livingBefore - 1);
    // Exactly one release line is expected, so the plugin gives its reference back once and not
    // twice.
    EXPECT_EQ(capture.count(0, u"CPluginApplication::release()"), 1u);
    EXPECT_TRUE(application.isQuitting());

    // Once the application is quitting, new references are refused with eBadStatus and a fixed
    // message.
    const QvResult refused = application.addRef();
    EXPECT_EQ(refused.getCode(), QvError::eBadStatus);
    EXPECT_EQ(qvtest::message(refused), "The process is already shutting down");
    // A new UI plugin would need an application reference, so getPlugin is refused and the factory
    // is not called again.
    EXPECT_EQ(host.getPlugin(u"WizardUI", ui).getCode(), QvError::eBadStatus);
    EXPECT_FALSE(ui);
    EXPECT_EQ(uiCreated, 1);

    std::shared_ptr<IPlugin> manager;
    // ServicesManager is still handed out after quitting has begun.
    EXPECT_TRUE(host.getPlugin(u"ServicesManager", manager).succeeded());
    EXPECT_TRUE(manager);
}

TEST(CPluginHostTest, APluginThatOutlivesTheApplicationIsStillDeletedSafely)
{
    std::shared_ptr<IPlugin> ui;
    int created = 0;
    const int livingBefore = StubPlugin::sLiving;
    {
        CPluginApplication application(testOptions());
        ASSERT_TRUE(application.getPluginHost().addPlugin(countingFactory(u"WizardUI", kUiFlags, created)).succeeded());
        ASSERT_TRUE(application.getPluginHost().getPlugin(u"WizardUI", ui).succeeded());
    }
    // The plugin is destroyed after its host is gone. The living count returning to its starting
    // value shows it was really deleted.
    ui.reset();
    EXPECT_EQ(StubPlugin::sLiving, livingBefore);
}

// Records the host's announcements.
class RecordingHostListener final : public IPluginHostListener
{
public:
    QvResult pluginCreated(const QvString& name) override { return _record("created " + qvtest::utf8(name)); }
    QvResult pluginDeleted(const QvString& name) override { return _record("deleted " + qvtest::utf8(name)); }

    // Returns a copy taken under the lock, so the caller can read it while the host keeps
    // appending from other threads.
    std::vector<std::string> heard()
    {
        std::lock_guard lock(_lock);
        return _heard;
    }

private:
    QvResult _record(std::string text)
    {
        std::lock_guard lock(_lock);
        _heard.push_back(std::move(text));
        return QvResult(QvError::eNoError);
    }

    std::mutex _lock;
    std::vector<std::string> _heard;
};

// A plugin that answers the notification interface.
class NotifiedPlugin final : public IPlugin, public IPluginNotification
{
public:
    std::vector<std::pair<std::string, int32>> notifications;

    // Answers only IPluginNotification. The aliasing constructor shares ownership of the whole
    // plugin while pointing at the notification base, so holding the interface keeps the plugin
    // alive.
    QvResult queryInterface(const InterfaceId& id, std::shared_ptr<void>& out) override
    {
        if (id != IPluginNotification::kInterfaceId) return QvResult(QvError::eInvalidType);
        out = std::shared_ptr<void>(shared_from_this(), static_cast<IPluginNotification*>(this));
        return QvResult(QvError::eNoError);
    }
    QvResult notify(const QvChar* text, int32 value) override
    {
        notifications.emplace_back(qvtest::utf8(text), value);
        // Returns an error, yet the test still expects notifyPlugins to succeed, so one plugin's
        // failed notify does not fail the whole call.
        return QvResult(QvError::eSomeError);
    }
};

TEST(CPluginHostTest, ListenersHearOfCreationAndDeletionAndPluginsOfNotifications)
{
    CPluginApplication application(testOptions());
    CPluginHost& host = application.getPluginHost();
    auto listener = std::make_shared<RecordingHostListener>();
    ASSERT_TRUE(host.addListener(listener).succeeded());
    int created = 0;
    ASSERT_TRUE(host.addPlugin(countingFactory(u"WizardUI", kUiFlags, created)).succeeded());
    // Flag 0, so this plugin holds no application reference.
    ASSERT_TRUE(host.addPlugin(CPluginFactory::make(u"Notified", 0, [] { return std::make_unique<NotifiedPlugin>(); }))
                    .succeeded());

    std::shared_ptr<IPlugin> ui;
    std::shared_ptr<IPlugin> notified;
    ASSERT_TRUE(host.getPlugin(u"WizardUI", ui).succeeded());
    ASSERT_TRUE(host.getPlugin(u"Notified", notified).succeeded());
    EXPECT_TRUE(host.notifyPlugins(u"hello", 7).succeeded());
    // The downcast is valid because this factory only ever makes NotifiedPlugin.
    EXPECT_EQ(static_cast<NotifiedPlugin&>(*notified).notifications,
              (std::vector<std::pair<std::string, int32>>{{"hello", 7}}));
    // Releasing the UI plugin, whose flags ask for a deletion notice, produces the last expected
    // announcement.
    ui.reset();

    const std::vector<std::string> expected = {"created WizardUI", "created Notified", "deleted WizardUI"};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Polls up to a deadline, which tolerates an announcement that arrives after reset returns.
    while (listener->heard().size() < expected.size() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The comparison is order-sensitive: creation in lookup order, then the one deletion.
    EXPECT_EQ(listener->heard(), expected);
}

TEST(CPluginHostTest, WithoutAPluginApplicationNoPluginIsFoundByName)
{
    // No application is alive at this point, and the lookup by name answers eUnexpected.
    ASSERT_EQ(CPluginApplication::getInstance(), nullptr);
    std::shared_ptr<IPlugin> plugin;
    EXPECT_EQ(getPluginByName(u"ServicesManager", plugin).getCode(), QvError::eUnexpected);
}

TEST(CPluginHostTest, StopPluginsReleasesTheInstancesAndStopsThePool)
{
    CPluginApplication application(testOptions());
    ASSERT_TRUE(application.addFactory(CServicesManagerPlugin::makeFactory()).succeeded());
    ASSERT_TRUE(application.startPlugins().succeeded());

    std::shared_ptr<IServicesManager> manager;
    ASSERT_TRUE(getServicesManager(manager).succeeded());
    std::weak_ptr<IServicesManager> watched = manager;
    manager.reset();
    EXPECT_FALSE(watched.expired()) << "the factory keeps its instance";

    const std::shared_ptr<QvDynamicThreadPool> pool = application.getThreadPool();
    // getThreadPool returns the same pool on each call.
    EXPECT_EQ(pool, application.getThreadPool());
    EXPECT_EQ(qvtest::utf8(pool->getName()), "CPluginApplication");

    ASSERT_TRUE(application.stopPlugins().succeeded());
    // stopPlugins makes the factory drop the instance it kept, so the weak pointer expires.
    EXPECT_TRUE(watched.expired());
    // The stopped pool refuses a new task with eSomeError.
    EXPECT_EQ(pool->addTask(std::make_shared<QvEmptyTask>()).getCode(), QvError::eSomeError);
}

} // namespace
} // namespace plugin_framework_test
