#pragma once
// The host of the DNS test (WizNetTestTask).

#include <memory>

#include "runtime/Shared/Strings/QvString.h"
#include "wizard/lib/Impl/IWizTaskListener.h"
#include "wizard/lib/Impl/WizHost.h"

class WizNetTest final : public WizHost
{
public:
    using WizHost::WizHost;

    // Resolves the host name on the "Wizard" thread; the result goes into the
    // network-test file. eNoError, or the refused start with the location appended.
    QvResult startDnsTest(const QvString& hostName, const std::shared_ptr<IWizTaskListener>& listener);
};
