/*
 * Tests the SSL installer, which stores an SSL connector factory in the instance configuration,
 * and tests that connector factory. Installing needs a configuration. A factory that is already
 * there is kept, and nothing is logged. A missing configuration gives eNotFound after both the
 * install line and a level 2 failure line. The connector factory's createConnector asks the
 * service factory in scope for a TLS connector stage and hands it a connection, so the outcome
 * depends on which service factory is active at the call.
 */
#include "sockets/JInet/Assembly/JSslInstaller.h"

#include <gtest/gtest.h>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "sockets/JInet/Assembly/JInetDefaultServiceFactory.h"
#include "sockets/JInet/Assembly/JInetInstance.h"
#include "sockets/JInet/Assembly/JSslConnectorFactory.h"
#include "sockets/JInet/Connect/JSslConnectorStage.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JScheduler/Stages/JConnectorStageBase.h"
#include "sockets/LinkSec/IConnection.h"
#include "sockets/LinkSec/Stream/IBareConnMgr.h"
#include "tests/sockets/JInet/Assembly/Installers/InstallerTestSupport.h"
#include "tests/support/WideText.h"
#include "tests/support/sockets/JInetServiceFakes.h"

namespace sockets::jinet::installertest {
using namespace servicefakes;
namespace {

TEST(JSslInstaller, InstallsAFactoryOverAClientManagerOfTheEmbeddedCertificates)
{
    auto instance = makeConfiguredInstance();
    qvtest::LogCapture capture;

    ASSERT_EQ(instance->install(std::make_shared<JSslInstaller>()), QvError::eNoError);

    EXPECT_EQ(countRecords(capture, 1, u"Installing service SSL factory"), 1);
    const auto factory =
        std::dynamic_pointer_cast<JSslConnectorFactory>(instance->getConfig()->getSslConnectorFactory());
    ASSERT_TRUE(factory);
    ASSERT_TRUE(factory->getManager());
    // The manager built from the embedded certificates takes the client role.
    EXPECT_EQ(factory->getManager()->getRole(), linksec::IConnection::eRoleClient);

    // Present already: success at once, nothing new.
    capture.clear();
    EXPECT_EQ(instance->install(std::make_shared<JSslInstaller>()), QvError::eNoError);
    // Pointer equality shows the second install neither replaced nor rebuilt the factory.
    EXPECT_EQ(instance->getConfig()->getSslConnectorFactory(), factory);
    EXPECT_TRUE(capture.records().empty());
}

TEST(JSslInstaller, WithoutAConfigurationTheFactoryIsRefusedAndLogged)
{
    auto instance = std::make_shared<JInetInstance>();
    qvtest::LogCapture capture;

    // The install line is still logged, so logging happens before the missing configuration is
    // found.
    EXPECT_EQ(instance->install(std::make_shared<JSslInstaller>()), QvError::eNotFound);

    EXPECT_EQ(countRecords(capture, 1, u"Installing service SSL factory"), 1);
    EXPECT_EQ(countRecords(capture, 2, u"Failed to install service SSL factory"), 1);
}

// Stands for the TLS connector stage of the connection engine: it only keeps its connection.
class RecordingTlsStage : public JConnectorStageBase
{
public:
    // The base is given eTls so the stage reports the TLS kind; the connection is kept for the
    // test to inspect.
    explicit RecordingTlsStage(std::shared_ptr<linksec::IConnection> connection)
        : JConnectorStageBase(JStageKind::eTls), connection(std::move(connection))
    {
    }

    std::shared_ptr<linksec::IConnection> connection;

protected:
    // Nothing drives a socket in these tests, so readiness does nothing.
    void onSocketReady() override {}
};

// Only stage creation is overridden; everything else behaves as FakeServiceFactory.
class StageFactory : public FakeServiceFactory
{
public:
    QvResult createSslConnectorStage(const std::shared_ptr<linksec::IConnection>& connection,
                                     std::shared_ptr<JConnectorStageBase>& stage) override
    {
        // The stage keeps the connection the SSL factory made, so the test can check one was
        // passed.
        stage = std::make_shared<RecordingTlsStage>(connection);
        return QvResult(QvError::eNoError);
    }
};

TEST(JSslConnectorFactory, WrapsANewConnectionOfItsManagerInAStage)
{
    auto instance = makeConfiguredInstance();
    ASSERT_EQ(instance->install(std::make_shared<JSslInstaller>()), QvError::eNoError);
    const auto factory = instance->getConfig()->getSslConnectorFactory();
    ASSERT_TRUE(factory);
    QvMemStore serverId;
    // resize returns its own result code, which is asserted so a failed allocation stops the test
    // before use.
    ASSERT_EQ(serverId.resize(16), QvError::eNoError);
    std::shared_ptr<JConnectorStageBase> stage;

    {
        // Without the connection engine the stage cannot be made.
        ScopedServiceFactory pinned(std::make_shared<JInetDefaultServiceFactory>());
        // With the default factory in scope, stage creation fails and the code comes back as
        // eNotImplemented.
        const QvResult missing = factory->createConnector(serverId, QvString(u"gateway.example.invalid"), stage);
        EXPECT_EQ(missing.getCode(), QvError::eNotImplemented) << qvtest::message(missing);
        // A failed call leaves the out parameter null rather than a partial stage.
        EXPECT_FALSE(stage);
    }
    {
        auto stages = std::make_shared<StageFactory>();
        ScopedServiceFactory scoped(stages);
        const QvResult made = factory->createConnector(serverId, QvString(u"gateway.example.invalid"), stage);
        ASSERT_EQ(made.getCode(), QvError::eNoError) << qvtest::message(made);
        const auto tlsStage = std::dynamic_pointer_cast<RecordingTlsStage>(stage);
        ASSERT_TRUE(tlsStage);
        // A non-null connection shows the SSL factory made one and handed it to the stage.
        EXPECT_TRUE(tlsStage->connection);
    }
    // The library's own factory makes the TLS connector stage of the connection engine.
    const QvResult real = factory->createConnector(serverId, QvString(u"gateway.example.invalid"), stage);
    ASSERT_EQ(real.getCode(), QvError::eNoError) << qvtest::message(real);
    EXPECT_TRUE(std::dynamic_pointer_cast<JSslConnectorStage>(stage));
    // The real stage reports the same TLS kind the recording stage gave its base.
    EXPECT_EQ(JStageKind::eTls, stage->getStageKind());
}

} // namespace
} // namespace sockets::jinet::installertest
