#pragma once
// The host of the IP-range test (WizProbeTest).

#include <memory>
#include <vector>

#include "wizard/lib/Impl/IWizTaskListener.h"
#include "wizard/lib/Impl/WizHost.h"
#include "wizard/lib/Impl/WizProbeListParser.h"

class WizConnectionSpecView;

class WizProbe final : public WizHost
{
public:
    using WizHost::WizHost;

    // Probes the targets on the ports through the connection method (none: the
    // session's own) on the "Wizard" thread. eNoError, or the failed start with
    // the location appended.
    QvResult startProbeTest(uint32 budgetMs, const std::vector<WizProbeTarget>& targets,
                            const std::vector<uint32>& ports, const std::shared_ptr<WizConnectionSpecView>& spec,
                            const std::shared_ptr<IWizTaskListener>& listener);
};
