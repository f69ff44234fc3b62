/*
 * runWizardEntry holds a runtime user for the whole run and prepares the main thread through
 * toolkit steps that do nothing here. runApplication builds the product agent, the plugin
 * application and the application object from the given parts, runs the application, and maps its
 * result to an exit code. Both objects live in an inner scope, so they are gone before the runtime
 * user is released.
 */
#include "wizard/app/WizardEntry.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/app/CWizardModule.h"
#include "wizard/app/CommAgent/CCommAgentApp.h"
#include "wizard/app/CommAgent/CPluginApplication.h"
#include "wizard/app/CommAgent/CServicesManagerPlugin.h"
#include "wizard/app/CommAgent/CPluginFactory.h"
#include "wizard/app/RuntimeUsers.h"

namespace {

constexpr int32 kRuntimeFailedExitCode = -1;
constexpr int32 kStillActive = 259;

// The process-wide set-up of the platform's user-interface libraries has no
// counterpart here; each step keeps its place so that the user interface can put
// its toolkit's start and end where they belong.
void initialiseComApartment() {}
void callDefaultWindowProcedure() {}
void initialiseCommonControls() {}
void initialiseToolkitModule() {}
void terminateToolkitModule() {}
void uninitialiseComApartment() {}

int32 runApplication(const WizardEntryParts& parts)
{
    gWizardModule._versionText.format(u"Version %u.%u Build %u", 8u, 0u, 49u);
    const auto agent = std::make_shared<CKVLWizardProductAgent>();

    int32 exitCode = 0;
    {
        CPluginApplication pluginApplication;
        // An unset makeApplication counts the same as one that answers null.
        std::unique_ptr<CCommAgentApp> application = parts.makeApplication ? parts.makeApplication(agent) : nullptr;
        if (!application) {
            terminateToolkitModule();
            uninitialiseComApartment();
            const QvResult missing = QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
            missing.logError(u"Application object not made");
            return exitCodeOf(missing);
        }

        if (parts.reportFolder) {
            const QvResult found = parts.reportFolder(*application, gWizardModule._reportFolder);
            // A missing report folder is only logged; the run goes on without it.
            if (found.failed()) found.logError(u"No report folder");
        }
        pluginApplication.addFactory(CServicesManagerPlugin::makeFactory());
        for (const std::shared_ptr<IPluginFactory>& factory : parts.factories) pluginApplication.addFactory(factory);

        exitCode = exitCodeOf(application->run());
        terminateToolkitModule();
        uninitialiseComApartment();
        // The application object goes before the plugin application.
        application.reset();
    }
    return exitCode;
}

} // namespace

int32 exitCodeOf(const QvResult& result)
{
    const int32 code = result.getCode();
    if (code == QvError::eNoError) return 0;
    // Codes 0 and kStillActive become 1, so a failure never yields either of those values as its
    // exit code.
    if (code == 0 || code == kStillActive) return 1;
    return code;
}

int processExitStatus(int32 exitCode)
{
    if (exitCode == 0) return 0;
    // The cast through uint32 wraps negative codes first, so -2 gives low byte 254. A code such as
    // 512 has low byte 0 and becomes 1.
    const int lowBits = static_cast<int>(static_cast<uint32>(exitCode) & 0xFF);
    return lowBits == 0 ? 1 : lowBits;
}

int32 runWizardEntry(const WizardEntryParts& parts)
{
    // Stays -1 when the initialisers fail; release is still called, as acquire requires.
    int32 exitCode = kRuntimeFailedExitCode;
    if (RuntimeUsers::acquire().succeeded()) {
        QvDebug::setThreadLogName(u"Main");
        QvDebug::enableDebugLevel(true);
        initialiseComApartment();
        callDefaultWindowProcedure();
        initialiseCommonControls();
        initialiseToolkitModule();
        exitCode = runApplication(parts);
    }
    RuntimeUsers::release();
    return exitCode;
}
