/*
 * Defines the single gWizardModule instance that the header declares.
 */
#include "wizard/app/CWizardModule.h"

CWizardModule gWizardModule;
