#pragma once
// The host of the RPC tests: the address-range download and the
// secure-communications test. Both answer eNotImplemented (2018) until the
// communication platform's endpoint is in place.

#include <memory>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"
#include "wizard/lib/Impl/IWizTaskListener.h"
#include "wizard/lib/Impl/WizHost.h"

class WizConnectionSpecView;

class WizRpc final : public WizHost
{
public:
    using WizHost::WizHost;

    QvResult startIpRangeDownload(uint32 budgetMs, const QvString& serverType, const QvString& ipv4Address,
                                  const QvString& dnsName, const std::vector<uint32>& ports,
                                  const std::shared_ptr<WizConnectionSpecView>& spec,
                                  const std::shared_ptr<IWizRangeTaskListener>& listener);
    QvResult startSecureCommTest(uint32 budgetMs, const QvString& serverType, const QvString& ipv4Address,
                                 const QvString& dnsName, const std::vector<uint32>& ports,
                                 const std::shared_ptr<WizConnectionSpecView>& spec,
                                 const std::shared_ptr<IWizTaskListener>& listener);
};
