// A standard run without any window whose found connection method passes the
// secure-communications test against gateway peers on ports 443, 80 and 8200
// that answer detection's pings (in the clear or over the socket library's
// TLS) and, after plain pings and our TLS, the join and RPC: the run ends with
// success and the method is stored as the manual entry of its protocol.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/Registry/QvClearEntry.h"
#include "tests/support/GatewayPeer.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/ProcessThreads.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScopedSeam.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/UdpPingResponder.h"
#include "tests/support/WideText.h"
#include "tests/support/comm/CommTestEnvironment.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/TestAddresses.h"
#include "tests/wizard/app/StandardRunConfig.h"
#include "tests/wizard/lib/Rpc/RpcTestTrust.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/app/CWizardTestRunner.h"
#include "wizard/app/ITestProgressListener.h"
#include "wizard/lib/Config/WizProductSettings.h"
#include "wizard/lib/Config/WizardConfig.h"
#include "wizard/lib/Impl/WizConnectionSpecView.h"

namespace headless_verified_run_test {
namespace {

using namespace std::chrono_literals;
using sockets::jscheduler::test::InjectedNameLookup;
using sockets::jscheduler::test::ipv4Of;

constexpr const char* kGatewayAddress = "127.0.59.30";
constexpr const char* kUdpAddress = "127.0.59.32";
// The gateway's ports, in the order the run tries them.
const std::vector<int32> kGatewayPorts = {443, 80, 8200};

// The end of a run: whether it succeeded.
class EndRecord final : public ITestProgressListener
{
public:
    void setTotal(int32) override {}
    void setDone(int32) override {}
    void setFinished(bool succeeded) override
    {
        std::lock_guard guard(_lock);
        _end = succeeded ? 1 : 0;
        _changed.notify_all();
    }
    // -1 when no end came in time.
    int waitEnd()
    {
        std::unique_lock guard(_lock);
        _changed.wait_for(guard, 120s, [&] { return _end >= 0; });
        return _end;
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    int _end = -1;
};

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

qvtest::GatewayPeerOptions gatewayOptions(uint16 port)
{
    qvtest::GatewayPeerOptions options =
        qvtest::verifyingGatewayOptions(kGatewayAddress, port, "127.0.59.31 ; probe target\n");
    options.lifetime = 120s;
    return options;
}

qvtest::UdpPingResponderOptions responderOptions()
{
    qvtest::UdpPingResponderOptions options;
    options.address = kUdpAddress;
    return options;
}

TEST(HeadlessVerifiedRunTest, AStandardRunVerifiesTheFirstFoundMethodAndStoresItAsTheManualEntry)
{
    if (!qvtest::canBindPrivilegedPorts()) GTEST_SKIP() << "ports 80 and 443 need root";
    qvtest::openCommProvidersOnce();
    // Releasing the runner and the shared builder leaves some of the run's threads
    // to end by themselves: the process must not exit before they have.
    const qvtest::ThreadsEndWithScope threads;
    const qvtest::ScopedSeam<std::optional<WizProductSettings>> product{&setProductSettingsForTesting,
                                                                        rpctest::productTrustingTestCerts()};
    qvtest::TemporaryRegistryRoot registry;
    rpctest::TestTrust trust;
    // The socket library's own TLS (detection's tests) trusts the same CA from the machine's store.
    qvtest::TemporaryFolder machineStore;
    qvtest::TemporaryFolder userStore;
    qvtest::installInCaFolder(machineStore.path(), crypto_test::TestAuthority::get().authority);
    const qvtest::ScopedEnvironmentVariable machineVariable{"QV_CERT_STORE_MACHINE", machineStore.path().string()};
    const qvtest::ScopedEnvironmentVariable userVariable{"QV_CERT_STORE_USER", userStore.path().string()};
    InjectedNameLookup lookup;
    lookup.addName(crypto_test::kGatewayName, {ipv4Of(127, 0, 59, 30)}, {});
    lookup.addName(qvtest::utf8(getProductSettings().publicWebHostName), {ipv4Of(127, 0, 0, 1)}, {});
    std::vector<std::unique_ptr<qvtest::GatewayPeer>> gateways;
    for (const int32 port : kGatewayPorts)
        gateways.push_back(std::make_unique<qvtest::GatewayPeer>(gatewayOptions(static_cast<uint16>(port))));
    qvtest::UdpPingResponder responder{getProductSettings().udpPingValue, responderOptions()};
    qvtest::TemporaryFolder reports;
    const auto agent = std::make_shared<CKVLWizardProductAgent>();
    const auto progress = std::make_shared<EndRecord>();
    {
        auto runner = CWizardTestRunner::create(agent, nullptr, progress, qvtest::qvString(reports.path().string()));
        runner->setMode(CWizardTestRunner::kModeStandard);
        runner->setReportStep(true);
        ASSERT_TRUE(runner->prepare().succeeded());
        qvtest::configureStandardRun(*agent, runner->getConfig(),
                                     {kGatewayAddress, kGatewayPorts, crypto_test::kGatewayName, kUdpAddress,
                                      responder.port()});

        ASSERT_EQ(runner->start().getCode(), 2000);
        EXPECT_EQ(progress->waitEnd(), 1);
        ASSERT_EQ(runner->join(QvThread::kInfinite, true, false).getCode(), 2000);
        const std::string regular = readFile(reports.path() / "KVLregular.txt");
        EXPECT_NE(regular.find("Test result: ZUR connection tested successfully"), std::string::npos) << regular;

        CWizardTestRunner::SpecList verified;
        ASSERT_TRUE(runner->getVerifiedSpecs(verified).succeeded());
        ASSERT_FALSE(verified.empty());
        const sockets::jinet::ConnectionSpec& first = verified.front()->getSpec();
        ASSERT_EQ(runner->storeSpec(first, 0).getCode(), 2000);

        const QvString base(u"Software/MorvaneInc/Tessarin/ConnectionInfo/Manual");
        int32 enabled = 0;
        EXPECT_TRUE(QvClearEntry(base, QvClearEntry::kCurrentUser).getInt32(u"Enabled", enabled, 0).succeeded());
        EXPECT_EQ(enabled, 1);
        QvString item;
        item.format(u"%s/%04d", base.getText(), first.protocol);
        int32 method = 0;
        EXPECT_TRUE(QvClearEntry(item, QvClearEntry::kCurrentUser).getInt32(u"Method", method, 0).succeeded());
        EXPECT_EQ(method, static_cast<int32>(first.method));
    }
    bool called = false;
    for (const auto& gateway : gateways)
        for (const auto& record : gateway->connections())
            for (const auto& request : record.rpcRequests) called = called || request.service == "REMOTELOGGING.1";
    EXPECT_TRUE(called) << "the secure-communications test reached a gateway";
    CWizardTestRunner::releaseBuilder();
}

} // namespace
} // namespace headless_verified_run_test
