#include "tests/wizard/app/ui/gtk/LoopbackWizardPeers.h"

#include "tests/comm/io/crypto/CryptoTestSupport.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/WideText.h"
#include "tests/support/comm/CommTestEnvironment.h"
#include "tests/support/sockets/TestAddresses.h"
#include "tests/wizard/app/StandardRunConfig.h"
#include "wizard/app/CWizardModule.h"

namespace gtkwalk {

namespace {

using namespace std::chrono_literals;
using sockets::jscheduler::test::ipv4Of;

constexpr const char* kGatewayAddress = "127.0.51.30";
constexpr const char* kProbeTarget = "127.0.51.31";
constexpr const char* kUdpAddress = "127.0.51.32";
constexpr const char* kUdpName = "udp.test";
constexpr std::uint16_t kGatewayPorts[] = {443, 80, 8200};
constexpr std::uint16_t kUdpPort = 8200;  // the product's

WizProductSettings loopbackProduct()
{
    // Starts from settings that already trust the test certificates and re-points only the gateway
    // and UDP server, so names and addresses agree with the lookups registered in the constructor.
    WizProductSettings settings = rpctest::productTrustingTestCerts();
    settings.gatewayIpv4Address = qvtest::qvString(kGatewayAddress);
    settings.gatewayHostDns = qvtest::qvString(crypto_test::kGatewayName);
    settings.udpServerIpv4Address = qvtest::qvString(kUdpAddress);
    settings.udpServerHostDns = qvtest::qvString(kUdpName);
    return settings;
}

qvtest::GatewayPeerOptions gatewayOptions(std::uint16_t port)
{
    qvtest::GatewayPeerOptions options =
        qvtest::verifyingGatewayOptions(kGatewayAddress, port, std::string(kProbeTarget) + " ; probe target\n");
    // Each ping answered a little late keeps every run's progress page up
    // long enough to be drawn.
    options.replyDelay = 250ms;
    options.lifetime = 300s;
    return options;
}

}  // namespace

// The initializer list relies on the header's member order: both temporary folders are declared
// before the environment variables that read their paths, and _formerReportFolder copies the
// module's folder before the body replaces it.
LoopbackWizardPeers::LoopbackWizardPeers()
    : _product(&setProductSettingsForTesting, loopbackProduct()),
      _machineVariable("QV_CERT_STORE_MACHINE", _machineStore.path().string()),
      _userVariable("QV_CERT_STORE_USER", _userStore.path().string()),
      _formerReportFolder(gWizardModule._reportFolder)
{
    qvtest::openCommProvidersOnce();
    // The socket library's own TLS (detection's tests) trusts the test CA from the machine's store.
    qvtest::installInCaFolder(_machineStore.path(), crypto_test::TestAuthority::get().authority);
    _lookup.addName(crypto_test::kGatewayName, {ipv4Of(127, 0, 51, 30)}, {});
    _lookup.addName(kUdpName, {ipv4Of(127, 0, 51, 32)}, {});
    _lookup.addName(qvtest::utf8(getProductSettings().publicWebHostName), {ipv4Of(127, 0, 0, 1)}, {});
    for (const std::uint16_t port : kGatewayPorts)
        _gateways.push_back(std::make_unique<qvtest::GatewayPeer>(gatewayOptions(port)));
    qvtest::UdpPingResponderOptions udp;
    udp.address = kUdpAddress;
    udp.port = kUdpPort;
    udp.lifetime = 300s;
    _responder = std::make_unique<qvtest::UdpPingResponder>(getProductSettings().udpPingValue, udp);
    gWizardModule._reportFolder = qvtest::qvString(_reports.path().string() + "/");
}

LoopbackWizardPeers::~LoopbackWizardPeers()
{
    // Only the report folder is restored by hand; everything else is left to the members'
    // destructors, which run after this body.
    gWizardModule._reportFolder = _formerReportFolder;
}

bool LoopbackWizardPeers::gatewayCalled() const
{
    for (const auto& gateway : _gateways)
        for (const auto& record : gateway->connections())
            for (const auto& request : record.rpcRequests)
                if (request.service == "REMOTELOGGING.1") return true;
    // Also false when no gateway recorded any connection at all.
    return false;
}

}  // namespace gtkwalk
