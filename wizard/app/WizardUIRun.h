#pragma once
// The wizard's user interface as the UI thread "CWizardUI" runs it: it returns
// when the user has closed the wizard, with the result the "WizardUI" plugin
// stops with. It runs on GTK when a display can be opened, else in the
// terminal; with neither it answers ePreconditionFailed (2021). The page set is
// chosen by the command line, the registry and the system (PageSetChoice.h).

#include <memory>

#include "runtime/Shared/Code/QvResult.h"

class CKVLWizardProductAgent;

// eNoError once the sheet has ended; ePreconditionFailed when nothing can be shown.
QvResult runWizardUI(const std::shared_ptr<CKVLWizardProductAgent>& productAgent);
