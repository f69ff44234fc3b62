#pragma once
// The base of the wizard's pages: a page of the sheet that knows the wizard
// model and the page set it belongs to.

#include "wizard/app/model/CWizardModel.h"
#include "wizard/app/ui/WizardPage.h"
#include "wizard/app/ui/WizardSheet.h"

class WizardModelPage : public ui::WizardPage
{
public:
    // An interior page shows the header title and subtitle strings; an exterior
    // page (0, 0) has no header.
    WizardModelPage(CWizardModel& model, ui::SheetStyle set, int dialogId, int titleId, int subtitleId)
        : ui::WizardPage(dialogId, titleId, subtitleId, titleId == 0), _model(model), _set(set)
    {
    }

protected:
    // PSM_SETWIZBUTTONS for Back, Next and Finish; Cancel stays enabled (until
    // cancelToClose), so that the user can always leave, a run included. On
    // the Aero set Back, Next and Cancel are shown again and Finish hidden,
    // since a page before may have changed them.
    void setButtons(ui::WizardButtons enabled)
    {
        sheet().showWizardButtons(ui::kButtonBack | ui::kButtonNext | ui::kButtonCancel, ui::kAllWizardButtons);
        sheet().setWizardButtons(enabled | ui::kButtonCancel);
    }

    bool isAero() const { return _set == ui::SheetStyle::Aero; }
    // The id for this page's set.
    int bySet(int aeroId, int wizard97Id) const { return isAero() ? aeroId : wizard97Id; }

    CWizardModel& _model;
    const ui::SheetStyle _set;
};
