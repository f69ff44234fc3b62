#pragma once
// The host of the RPC tests: the address-range download and the
// secure-communications test. Each start makes the test, its socket session
// and an RPC session of its own (numbered by the host from 1), whose agent
// makes its sockets in the test's session; the test then connects on the
// caller's thread and calls on the "WizBlockTasks" pool.

#include <atomic>
#include <memory>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"
#include "wizard/lib/Impl/IWizTaskListener.h"
#include "wizard/lib/Impl/WizHost.h"

class WizConnectionSpecView;
class WizRpcTaskBase;

class WizRpc final : public WizHost
{
public:
    using WizHost::WizHost;

    // eNoError once the call is under way; a failed start with the location appended.
    QvResult startIpRangeDownload(uint32 budgetMs, const QvString& serverType, const QvString& ipv4Address,
                                  const QvString& dnsName, const std::vector<uint32>& ports,
                                  const std::shared_ptr<WizConnectionSpecView>& spec,
                                  const std::shared_ptr<IWizRangeTaskListener>& listener);
    QvResult startSecureCommTest(uint32 budgetMs, const QvString& serverType, const QvString& ipv4Address,
                                 const QvString& dnsName, const std::vector<uint32>& ports,
                                 const std::shared_ptr<WizConnectionSpecView>& spec,
                                 const std::shared_ptr<IWizTaskListener>& listener);

private:
    QvResult _start(IWizTaskHost& host, const std::shared_ptr<WizRpcTaskBase>& task, const QvString& serverType,
                    const QvString& ipv4Address, const QvString& dnsName, const std::vector<uint32>& ports,
                    const std::shared_ptr<WizConnectionSpecView>& spec);

    std::atomic<int64> _sessionCounter{0};
};
