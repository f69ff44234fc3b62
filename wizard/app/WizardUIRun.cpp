#include "wizard/app/WizardUIRun.h"

#include "wizard/app/ui/UserInterfaceRun.h"

QvResult runWizardUI()
{
    // The wizard's sheets and their templates are not there yet: the run chooses
    // its backend (or answers that nothing can be shown) and shows no sheet.
    static const ui::ResourceTables kNoSheets{};
    return ui::runUserInterface(kNoSheets, [](ui::UiLoop&) { return QvResult(QvError::eNoError); });
}
