#include "wizard/app/WizardUIRun.h"

QvResult runWizardUI()
{
    return QvResult(QvError::eNoError);
}
