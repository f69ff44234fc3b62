#pragma once
// The host of the connection-detection test of the gateway protocol (WizOrloCdaTask).

#include <memory>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"
#include "wizard/lib/Impl/IWizTaskListener.h"
#include "wizard/lib/Impl/WizHost.h"

class IWizCdaSettingsReader;

class WizOrlo final : public WizHost
{
public:
    using WizHost::WizHost;

    // Runs detection against the gateway under the budget on the "Wizard" thread.
    // eNoError, or the failed start with the location appended.
    QvResult startCda(uint32 budgetMs, const QvString& serverType, const QvString& ipv4Address,
                      const QvString& dnsName, const std::vector<uint32>& ports,
                      const IWizCdaSettingsReader& settings, const std::shared_ptr<IWizCdaTaskListener>& listener);
};
