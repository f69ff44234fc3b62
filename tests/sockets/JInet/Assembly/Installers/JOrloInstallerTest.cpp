/*
 * Tests the ORLO installer, run either through a configured instance or straight against a host.
 * It creates six creator services from the scoped fake factory. It logs one level 1 "Installing
 * service" line for each creator it makes and skips ids the host already holds. It stops at the
 * first creation or install failure and returns that code. The fake factory records what it was
 * asked to build, and that record is how the tests see the SSL flag and spec handed to the spec
 * provider creators. The explicit-spec variant is checked for passing its own spec and flag to
 * those three creators.
 */
#include "sockets/JInet/Assembly/JOrloInstaller.h"

#include <gtest/gtest.h>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JInetInstance.h"
#include "sockets/JInet/Assembly/JOrloInstallerExplicitSpec.h"
#include "tests/sockets/JInet/Assembly/Installers/InstallerTestSupport.h"
#include "tests/support/sockets/JInetServiceFakes.h"

namespace sockets::jinet::installertest {
using namespace servicefakes;
namespace {

// Takes every service but one id, and keeps none.
class RefusingHost : public IJInetServiceHost
{
public:
    explicit RefusingHost(int32 refusedId) : _refusedId(refusedId) {}
    int32 install(const std::shared_ptr<IJInetService>& service) override
    {
        // The id is recorded before the refusal is decided, so the refused id shows up last in the
        // list and the test can see the run stopped right after it.
        installed.push_back(service->getServiceId());
        return service->getServiceId() == _refusedId ? QvError::eNotImplemented : QvError::eNoError;
    }
    // Always reporting null means the installer finds no id present and tries each one in turn;
    // with 101 refused, the list ends as {100, 101}.
    std::shared_ptr<IJInetService> getService(int32) const override { return nullptr; }

    std::vector<int32> installed;

private:
    int32 _refusedId;
};

// The first test compares log lines in this order, so it is the order the installer must make them
// in; 100 to 102 are the spec provider creators, and 108, 110 and 111 are the socket provider
// creators.
const std::vector<std::pair<int32, std::u16string>> kNamedCreators = {
    {100, u"ORLO spec provider"},   {101, u"ORLO cached spec provider"}, {102, u"ORLO direct spec provider"},
    {108, u"ORLO socket provider"}, {110, u"Probe socket provider"},     {111, u"FFO socket provider"},
};

// rfind with start position 0 can only match at the front, so this is a starts-with test; level 2
// failure lines and other messages are dropped.
std::vector<std::u16string> installingLines(const qvtest::LogCapture& capture)
{
    std::vector<std::u16string> lines;
    for (const qvtest::LoggedRecord& record : capture.records()) {
        if (record.level == 1 && record.message.rfind(u"Installing service ", 0) == 0) {
            lines.push_back(record.message);
        }
    }
    return lines;
}

TEST(JOrloInstaller, InstallsTheSixCreatorsInOrderUnderTheirNames)
{
    // Both flag values are run so the flag is seen reaching every spec provider creator either
    // way; each pass builds a fresh factory, instance and capture so nothing carries over.
    for (const bool preferFakeSsl : {false, true}) {
        auto factory = std::make_shared<FakeServiceFactory>();
        ScopedServiceFactory scoped(factory);
        auto instance = makeConfiguredInstance();
        qvtest::LogCapture capture;

        ASSERT_EQ(instance->install(std::make_shared<JOrloInstaller>(preferFakeSsl)), QvError::eNoError);

        std::vector<std::u16string> expectedLines;
        for (const auto& [serviceId, name] : kNamedCreators) {
            expectedLines.push_back(u"Installing service " + name);
            // The id is streamed into the failure message so a missing service names itself.
            EXPECT_TRUE(instance->getService(serviceId)) << serviceId;
        }
        EXPECT_EQ(installingLines(capture), expectedLines);
        // Only the spec provider creators carry preferFakeSsl and spec; the plain installer gives
        // them no spec, hence the null check.
        ASSERT_EQ(factory->specProviderCreators.size(), 3u);
        for (const auto& creator : factory->specProviderCreators) {
            EXPECT_EQ(creator->preferFakeSsl, preferFakeSsl);
            EXPECT_FALSE(creator->spec);
        }
    }
}

TEST(JOrloInstaller, SkipsPresentIdsWithoutALogLine)
{
    auto factory = std::make_shared<FakeServiceFactory>();
    ScopedServiceFactory scoped(factory);
    auto instance = makeConfiguredInstance();
    // Id 108 is installed before the capture starts, so its own install line is not counted; the
    // installer must then find 108 present and pass over it.
    const auto present = std::make_shared<FakeSocketProviderCreator>(108);
    ASSERT_EQ(instance->install(present), QvError::eNoError);
    qvtest::LogCapture capture;

    ASSERT_EQ(instance->install(std::make_shared<JOrloInstaller>(false)), QvError::eNoError);

    EXPECT_EQ(installingLines(capture),
              (std::vector<std::u16string>{u"Installing service ORLO spec provider",
                                           u"Installing service ORLO cached spec provider",
                                           u"Installing service ORLO direct spec provider",
                                           u"Installing service Probe socket provider",
                                           u"Installing service FFO socket provider"}));
    // Counting any record containing the name also rules out an "already installed" line for the
    // skipped creator.
    EXPECT_EQ(countContaining(capture, u"ORLO socket provider"), 0);
    // The factory is asked only for 110 and 111, so a present id is skipped before anything is
    // created, not created and then thrown away.
    EXPECT_EQ(factory->socketProviderCreatorIds, (std::vector<int32>{110, 111}));
    // Pointer equality shows the pre-installed creator was not replaced.
    EXPECT_EQ(instance->getService(108), present);

    // Run again: everything is there, so nothing is made and nothing logged.
    capture.clear();
    EXPECT_EQ(instance->install(std::make_shared<JOrloInstaller>(false)), QvError::eNoError);
    EXPECT_TRUE(capture.records().empty());
}

TEST(JOrloInstaller, TheFirstFailureEndsTheRun)
{
    // A creator that cannot be made...
    {
        auto factory = std::make_shared<FakeServiceFactory>();
        // The fake factory fails when making id 110, which gives eNoMemory; 108 comes before 110
        // and is installed, while 110 and 111 are absent, so nothing after the failure is
        // attempted.
        factory->socketProviderFailureId = 110;
        ScopedServiceFactory scoped(factory);
        auto instance = makeConfiguredInstance();
        EXPECT_EQ(instance->install(std::make_shared<JOrloInstaller>(false)), QvError::eNoMemory);
        EXPECT_TRUE(instance->getService(108));
        EXPECT_FALSE(instance->getService(110));
        EXPECT_FALSE(instance->getService(111));
    }
    // ...and a creator that the host refuses.
    {
        ScopedServiceFactory scoped(std::make_shared<FakeServiceFactory>());
        RefusingHost host(101);
        qvtest::LogCapture capture;
        // Calling install straight on a host returns the host's refusal code unchanged; the
        // installer is a temporary here.
        EXPECT_EQ(JOrloInstaller(false).install(host), QvError::eNotImplemented);
        EXPECT_EQ(host.installed, (std::vector<int32>{100, 101}));
        // The refusal is logged once, at level 2, under the refused creator's name.
        EXPECT_EQ(countRecords(capture, 2, u"Failed to install service ORLO cached spec provider"), 1);
    }
}

TEST(JOrloInstallerExplicitSpec, GivesItsSpecToTheThreeSpecProviderCreators)
{
    auto factory = std::make_shared<FakeServiceFactory>();
    ScopedServiceFactory scoped(factory);
    auto instance = makeConfiguredInstance();
    // The library's connection record is opaque here; any distinct pointer stands for it.
    const auto owner = std::make_shared<int>(0);
    const std::shared_ptr<JConnectionSpec> spec(owner, reinterpret_cast<JConnectionSpec*>(owner.get()));
    qvtest::LogCapture capture;

    ASSERT_EQ(instance->install(std::make_shared<JOrloInstallerExplicitSpec>(spec, true)), QvError::eNoError);

    ASSERT_EQ(factory->specProviderCreators.size(), 3u);
    std::vector<int32> ids;
    for (const auto& creator : factory->specProviderCreators) {
        ids.push_back(creator->serviceId);
        // shared_ptr equality compares addresses, so each creator must hold the very spec given to
        // the installer.
        EXPECT_EQ(creator->spec, spec);
        EXPECT_TRUE(creator->preferFakeSsl);
    }
    // The spec provider creators are made in id order.
    EXPECT_EQ(ids, (std::vector<int32>{100, 101, 102}));
    // All six creators are still made and logged; the explicit spec changes only what the spec
    // provider creators receive.
    EXPECT_EQ(installingLines(capture).size(), 6u);
}

} // namespace
} // namespace sockets::jinet::installertest
