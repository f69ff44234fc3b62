#include <cstdio>
#include <cstdlib>
#include <memory>

#include "comm/app/ProviderRegistration.h"
#include "runtime/Shared/Init/QvFoundationGlobals.h"
#include "wizard/app/CWizardApp.h"
#include "wizard/app/CWizardUIPlugin.h"
#include "wizard/app/CommAgent/CPluginFactory.h"
#include "wizard/app/WizardEntry.h"
#include "wizard/app/WizardUIRun.h"
#include "wizard/app/ui/GtkBackendLoader.h"

namespace {

// The runtime globals: made during static initialisation, destroyed at exit.
QvFoundationGlobals gFoundationGlobals;

} // namespace

// The wizard: the communication platform's providers are registered before the
// runtime starts (it opens and closes them), then the entry runs the wizard's
// application object with its "WizardUI" plugin.
int main()
{
    comm::registerProviderFactories();

    // The UI thread starts after the application object is made: it finds the
    // product agent here.
    const auto productAgent = std::make_shared<std::shared_ptr<CKVLWizardProductAgent>>();
    WizardEntryParts parts;
    parts.makeApplication = [productAgent](const std::shared_ptr<CKVLWizardProductAgent>& agent)
        -> std::unique_ptr<CCommAgentApp> {
        *productAgent = agent;
        return std::make_unique<CWizardApp>(agent);
    };
    parts.reportFolder = [](CCommAgentApp& application, QvString& folder) {
        return static_cast<CWizardApp&>(application).getReportFolder(folder);
    };
    parts.factories.push_back(CWizardUIPlugin::makeFactory([productAgent] { return runWizardUI(*productAgent); }));
    const int status = processExitStatus(runWizardEntry(parts));
    if (ui::gtkDisplayWasLost()) {
        // The run has ended and logged; the X libraries' exit handlers would
        // wait for ever on the lost connection's lock, so they are skipped.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
