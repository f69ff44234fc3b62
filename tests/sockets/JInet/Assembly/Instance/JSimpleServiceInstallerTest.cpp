/*
 * Tests the service installer chain: how entries are added, replaced and kept in order, and how
 * install runs them. The first test checks that a service whose id is already in the chain takes
 * over that entry's position, that installers are always appended, and that a null entry is
 * refused. The second test checks that install calls each installer in turn and stops at the first
 * failing code.
 */
#include "sockets/JInet/Assembly/JSimpleServiceInstaller.h"

#include <gtest/gtest.h>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JInetInstance.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "tests/sockets/JInet/Assembly/Instance/InstanceFakes.h"

namespace sockets::jinet {
namespace {

using instancetest::FakeInstaller;
using instancetest::FakeService;

TEST(JSimpleServiceInstallerTest, ServiceWithTakenIdReplacesTheFirstEntryInPlaceAndInstallersAreAppended)
{
    // Entries go in as installer, host service, product config, credentials monitor; the
    // replacement below shares the product config id.
    JSimpleServiceInstaller chain;
    const auto installer = std::make_shared<FakeInstaller>([](IJInetServiceHost&) { return QvError::eNoError; });
    const auto first = std::make_shared<FakeService>(JInetServiceId::eHostService);
    const auto product = std::make_shared<FakeService>(JInetServiceId::eProductConfig);
    const auto last = std::make_shared<FakeService>(JInetServiceId::eCredentialsMonitor);
    const auto replacement = std::make_shared<FakeService>(JInetServiceId::eProductConfig);
    EXPECT_EQ(QvError::eNoError, chain.add(installer));
    EXPECT_EQ(QvError::eNoError, chain.add(first));
    EXPECT_EQ(QvError::eNoError, chain.add(product));
    EXPECT_EQ(QvError::eNoError, chain.add(last));
    // The product config entry at index 2 is swapped for the replacement, so the chain does not
    // grow and the credentials monitor stays last.
    EXPECT_EQ(QvError::eNoError, chain.add(replacement));
    // A second installer is never taken for the first: both stay.
    EXPECT_EQ(QvError::eNoError, chain.add(installer));

    // The same installer pointer appears twice, at the front and at the end, because installers
    // are appended and never matched against each other.
    const std::vector<std::shared_ptr<IJInetService>> expected = {installer, first, replacement, last, installer};
    EXPECT_EQ(expected, chain.getEntries());
    // A null entry is refused with eNullPointer, and the size check after it shows that nothing
    // was added.
    EXPECT_EQ(QvError::eNullPointer, chain.add(nullptr));
    EXPECT_EQ(expected.size(), chain.getEntries().size());
}

TEST(JSimpleServiceInstallerTest, InstallRunsEntriesInOrderAndStopsAtTheFirstFailure)
{
    std::vector<int> ran;
    // Each fake installer records its own index in ran and then returns its code, so ran shows
    // which installers were reached and in what order.
    auto step = [&ran](int index, int32 code) {
        return std::make_shared<FakeInstaller>([&ran, index, code](IJInetServiceHost&) {
            ran.push_back(index);
            return code;
        });
    };
    JSimpleServiceInstaller chain;
    chain.add(step(1, QvError::eNoError));
    // Success codes below eNoError do not stop the run.
    chain.add(step(2, QvStatus::eYes));
    // eExists is a failure, so install stops here and returns this code.
    chain.add(step(3, QvError::eExists));
    chain.add(step(4, QvError::eNoError));

    JInetInstance instance;
    EXPECT_EQ(QvError::eExists, chain.install(instance));
    // Installer 4 never runs because the chain stopped at installer 3.
    EXPECT_EQ((std::vector<int>{1, 2, 3}), ran);

    JSimpleServiceInstaller empty;
    // An empty chain has nothing to fail on and returns eNoError.
    EXPECT_EQ(QvError::eNoError, empty.install(instance));
}

} // namespace
} // namespace sockets::jinet
