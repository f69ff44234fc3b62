#pragma once
// The wizard's servers on loopback for a walk with the real test engine: the
// gateway on 127.0.51.30 (ports 443, 80 and 8200; after its pings it speaks
// the join and the RPC transport, so the standard run verifies a method; it
// answers each ping after 250 ms, so that the runs last a little), the
// UDP responder on 127.0.51.32, the product settings pointed at them with the
// test CA trusted, names that resolve to them, and a registry and a report
// folder of the walk's own. All of it is undone when the object goes; the
// peers also stop by themselves. Ports 80 and 443 need root.

#include <memory>
#include <optional>
#include <vector>

#include "tests/support/GatewayPeer.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/ScopedSeam.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/UdpPingResponder.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/wizard/lib/Rpc/RpcTestTrust.h"
#include "wizard/lib/Config/WizProductSettings.h"

namespace gtkwalk {

class LoopbackWizardPeers
{
public:
    LoopbackWizardPeers();
    ~LoopbackWizardPeers();
    LoopbackWizardPeers(const LoopbackWizardPeers&) = delete;
    LoopbackWizardPeers& operator=(const LoopbackWizardPeers&) = delete;

    // Whether the gateway got the secure-communications test's RPC call.
    bool gatewayCalled() const;

private:
    qvtest::ScopedSeam<std::optional<WizProductSettings>> _product;
    qvtest::TemporaryRegistryRoot _registry;
    rpctest::TestTrust _trust;
    qvtest::TemporaryFolder _machineStore;
    qvtest::TemporaryFolder _userStore;
    qvtest::ScopedEnvironmentVariable _machineVariable;
    qvtest::ScopedEnvironmentVariable _userVariable;
    sockets::jscheduler::test::InjectedNameLookup _lookup;
    std::vector<std::unique_ptr<qvtest::GatewayPeer>> _gateways;
    std::unique_ptr<qvtest::UdpPingResponder> _responder;
    qvtest::TemporaryFolder _reports;
    QvString _formerReportFolder;
};

}  // namespace gtkwalk
