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
#include "wizard/app/CommAgent/PluginLookup.h"

namespace plugin_framework_test {
namespace {

constexpr uint32 kUiFlags = CPluginFactory::kNotifyHostOnDeletion | CPluginFactory::kHoldsAppRef;

CPluginApplicationOptions testOptions()
{
    return {.commandLine = u"w.exe", .createLogFileCreator = false};
}

// A factory whose create fails, counting the calls.
class FailingFactory final : public IPluginFactory
{
public:
    int calls = 0;

    QvResult create(std::shared_ptr<IPlugin>&) override
    {
        ++calls;
        return QvResult(QvError::eNoMemory);
    }
    void setHost(const std::weak_ptr<IPluginDeletionSink>&) override {}
    void getName(QvString& name) const override { name = u"Failing"; }
    bool holdsAppRef() const override { return true; }
    QvResult releaseInstance() override { return QvResult(QvError::eNoError); }
};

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
    EXPECT_EQ(first, second);
    EXPECT_EQ(created, 1);

    // Unsupported ids are refused.
    std::shared_ptr<void> answered;
    EXPECT_EQ(first->queryInterface(IPlugin::kInterfaceId, answered).getCode(), QvError::eInvalidType);
}

TEST(CPluginHostTest, AFailedCreateGivesBackTheApplicationReferenceItTook)
{
    CPluginApplication application(testOptions());
    auto failing = std::make_shared<FailingFactory>();
    ASSERT_TRUE(application.getPluginHost().addPlugin(failing).succeeded());
    std::shared_ptr<IPlugin> plugin;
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

    const int livingBefore = StubPlugin::sLiving;
    qvtest::LogCapture capture;
    ui.reset();
    EXPECT_EQ(StubPlugin::sLiving, livingBefore - 1);
    EXPECT_EQ(capture.count(0, u"CPluginApplication::release()"), 1u);
    EXPECT_TRUE(application.isQuitting());

    const QvResult refused = application.addRef();
    EXPECT_EQ(refused.getCode(), QvError::eBadStatus);
    EXPECT_EQ(qvtest::message(refused), "The process is already shutting down");
    EXPECT_EQ(host.getPlugin(u"WizardUI", ui).getCode(), QvError::eBadStatus);
    EXPECT_FALSE(ui);
    EXPECT_EQ(uiCreated, 1);

    std::shared_ptr<IPlugin> manager;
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
    ui.reset();
    EXPECT_EQ(StubPlugin::sLiving, livingBefore);
}

TEST(CPluginHostTest, WithoutAPluginApplicationNoPluginIsFoundByName)
{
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
    EXPECT_EQ(pool, application.getThreadPool());
    EXPECT_EQ(qvtest::utf8(pool->getName()), "CPluginApplication");

    ASSERT_TRUE(application.stopPlugins().succeeded());
    EXPECT_TRUE(watched.expired());
    EXPECT_EQ(pool->addTask(std::make_shared<QvEmptyTask>()).getCode(), QvError::eSomeError);
}

} // namespace
} // namespace plugin_framework_test
