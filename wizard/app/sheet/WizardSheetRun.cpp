#include "wizard/app/sheet/WizardSheetRun.h"

#include "wizard/app/credentials/WinCredentialsUI.h"
#include "wizard/app/sheet/WizardPageSets.h"
#include "wizard/app/ui/UiLoop.h"

QvResult runWizardSheet(ui::UiLoop& loop, const WizardSheetParts& parts)
{
    const auto credentials = std::make_shared<WinCredentialsUI>(loop.weak_from_this());
    CWizardModel::Parts modelParts;
    modelParts.productAgent = parts.productAgent;
    modelParts.engine = parts.engine;
    modelParts.credentialUI = credentials;
    modelParts.shellOpener = parts.shellOpener;
    modelParts.archiveFactory = parts.archiveFactory;
    CWizardModel model(loop, std::move(modelParts));
    {
        const std::unique_ptr<ui::WizardSheet> sheet = buildPageSet(parts.set, model);
        model.setSheet(sheet.get());
        if (parts.whenBuilt) parts.whenBuilt(model, *sheet);
        sheet->runModal(loop);
        model.setSheet(nullptr);
    }
    // The sheet's window is gone: no library thread may stay blocked on a
    // prompt while the UI thread joins the runs and the builder tears the test
    // library down.
    credentials->closeForGood();
    model.stopAllRunners();
    parts.engine->releaseBuilder();
    return QvResult(QvError::eNoError);
}
