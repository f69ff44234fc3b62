#pragma once
// The host of the UDP test (WizUdpTest).

#include <memory>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"
#include "wizard/lib/Impl/IWizTaskListener.h"
#include "wizard/lib/Impl/WizHost.h"

class WizUdp final : public WizHost
{
public:
    using WizHost::WizHost;

    // Pings the UDP gateway over IPv4 (the address) and over IPv6 (the name's
    // address) on the "Wizard" thread. eNoError, or the refused start with the
    // location appended.
    QvResult startUdpTest(const QvString& serverType, const QvString& ipv4Address, const QvString& dnsName,
                          const std::vector<uint32>& ports, const std::shared_ptr<IWizTaskListener>& listener);
};
