#pragma once
// The process entry of the wizard: starts the runtime, prepares the main thread,
// makes the product agent, the plugin application and the application object,
// registers the plugin factories ("ServicesManager" first, then the given ones),
// runs the application and turns its result into the exit code. The parts that
// differ between the wizard and its tests come in as a WizardEntryParts.
//
// Exit codes: 0 for a final code of 2000; 1 for a final code of 0 or 259; -1
// when the runtime initialisers fail (nothing else is started then); any other
// final code as it is. processExitStatus turns that into the 8 bits a Linux exit
// status keeps.

#include <functional>
#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

class CCommAgentApp;
class CKVLWizardProductAgent;
class IPluginFactory;

struct WizardEntryParts
{
    // Makes the application object once the plugin application exists; null
    // ends the entry with eNoMemory (2004).
    std::function<std::unique_ptr<CCommAgentApp>(const std::shared_ptr<CKVLWizardProductAgent>& agent)>
        makeApplication;
    // The application object's report folder (made on first use); unset: none.
    std::function<QvResult(CCommAgentApp& application, QvString& folder)> reportFolder;
    // The plugin factories registered after "ServicesManager", in order.
    std::vector<std::shared_ptr<IPluginFactory>> factories;
};

// The whole entry sequence on the calling (main) thread; answers the exit code.
int32 runWizardEntry(const WizardEntryParts& parts);

// The exit code of a final result (see above).
int32 exitCodeOf(const QvResult& result);

// The process exit status of an exit code: 0 stays 0; any other code keeps its
// low 8 bits, or 1 when those are 0, so no failure reads as success (2021 gives
// 229, 3006 gives 190, 1001 gives 233, -1 gives 255).
int processExitStatus(int32 exitCode);
