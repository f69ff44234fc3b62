#pragma once
// The wizard's user interface as the UI thread "CWizardUI" runs it: it returns
// when the user has closed the wizard, with the result the "WizardUI" plugin
// stops with. Until the pages exist it shows nothing and returns at once.

#include "runtime/Shared/Code/QvResult.h"

// eNoError.
QvResult runWizardUI();
