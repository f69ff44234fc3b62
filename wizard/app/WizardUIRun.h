#pragma once
// The wizard's user interface as the UI thread "CWizardUI" runs it: it returns
// when the user has closed the wizard, with the result the "WizardUI" plugin
// stops with. It runs on GTK when a display can be opened, else in the
// terminal; with neither it answers ePreconditionFailed (2021). Until the
// pages exist it shows no sheet and returns at once.

#include "runtime/Shared/Code/QvResult.h"

// eNoError; ePreconditionFailed when nothing can be shown.
QvResult runWizardUI();
