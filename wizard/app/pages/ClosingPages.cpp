#include "wizard/app/pages/ClosingPages.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "wizard/app/CWizardModule.h"
#include "wizard/app/resources/WizardIds.h"
#include "wizard/app/resources/WizardText.h"
#include "wizard/app/ui/WizardSheet.h"
#include "wizard/lib/Config/WizProductSettings.h"

using namespace wizard_ids;

namespace {

bool isLinkActivation(const ui::NotifyEvent& event)
{
    return event.code == ui::NotifyCode::LinkClick || event.code == ui::NotifyCode::LinkReturn;
}

void openTarget(const CWizardModel& model, const QvString& target, const QvChar* what)
{
    if (!model.getShellOpener().open(toUiText(target)))
        QvDebug::logMessage(2, nullptr, u"WizardPages", u"The %s could not be opened", what);
}

// Aero: exactly these buttons shown and enabled.
void onlyButtons(ui::WizardSheet& sheet, ui::WizardButtons buttons)
{
    sheet.showWizardButtons(buttons, ui::kAllWizardButtons);
    sheet.setWizardButtons(buttons | ui::kButtonCancel);
}

}  // namespace

void openResultFolder(const CWizardModel& model)
{
    openTarget(model, gWizardModule._resultFolder, u"result folder");
}

ReportLinkPage::ReportLinkPage(CWizardModel& model, ui::SheetStyle set)
    : WizardModelPage(model, set, kReportLink, 147, 148)
{
}

void ReportLinkPage::onSetActive()
{
    if (isAero()) onlyButtons(sheet(), ui::kButtonFinish);
    else setButtons(ui::kButtonNext);
}

void ReportLinkPage::onNotify(const ui::NotifyEvent& event)
{
    if (event.controlId == kReportLinkControl && isLinkActivation(event)) openResultFolder(_model);
}

int ReportLinkPage::onWizNext()
{
    return kFinish97;
}

ReportFailedPage::ReportFailedPage(CWizardModel& model)
    : WizardModelPage(model, ui::SheetStyle::Aero, kReportFailedAero, 147, 148)
{
}

void ReportFailedPage::onSetActive()
{
    onlyButtons(sheet(), ui::kButtonFinish);
}

SummaryAeroPage::SummaryAeroPage(CWizardModel& model)
    : WizardModelPage(model, ui::SheetStyle::Aero, kSummaryAero, 136, 137)
{
}

void SummaryAeroPage::onSetActive()
{
    sheet().setButtonText(ui::kButtonNext, u"I still have problems");
    sheet().setButtonText(ui::kButtonCancel, u"Finish");
    setButtons(ui::kButtonNext | ui::kButtonCancel);
    sheet().showWizardButtons(ui::kButtonNext | ui::kButtonCancel,
                              ui::kButtonNext | ui::kButtonCancel | ui::kButtonFinish);
}

int SummaryAeroPage::onWizNext()
{
    _model.setProblems();
    return kContactSupportAero;
}

Summary97Page::Summary97Page(CWizardModel& model)
    : WizardModelPage(model, ui::SheetStyle::Wizard97, kSummary97, 136, 137)
{
}

void Summary97Page::onSetActive()
{
    setButtons(ui::kButtonNext);
}

int Summary97Page::onWizNext()
{
    if (window().isChecked(kSummaryWorks)) {
        _model.clearProblems();
        return kFinish97;
    }
    _model.setProblems();
    return kContactSupport97;
}

ContactSupportPage::ContactSupportPage(CWizardModel& model, ui::SheetStyle set)
    : WizardModelPage(model, set, set == ui::SheetStyle::Aero ? kContactSupportAero : kContactSupport97, 138, 139)
{
}

void ContactSupportPage::onSetActive()
{
    if (isAero()) {
        onlyButtons(sheet(), ui::kButtonBack | ui::kButtonFinish);
    } else {
        setButtons(_model.hasSucceeded() ? ui::kButtonBack | ui::kButtonNext
                                                      : ui::WizardButtons(ui::kButtonNext));
    }
}

void ContactSupportPage::onNotify(const ui::NotifyEvent& event)
{
    if (!isLinkActivation(event)) return;
    if (event.controlId == kSupportLink) openTarget(_model, getProductSettings().supportPageUrl, u"support page");
    else if (event.controlId == kReportLinkControl) openResultFolder(_model);
}

int ContactSupportPage::onWizNext()
{
    return kFinish97;
}

int ContactSupportPage::onWizBack()
{
    return isAero() ? kWelcomeAero : 0;
}

Finish97Page::Finish97Page(CWizardModel& model)
    : WizardModelPage(model, ui::SheetStyle::Wizard97, kFinish97, 0, 0)
{
}

void Finish97Page::onSetActive()
{
    int text = kFinishNotFound;
    if (_model.hasSucceeded()) text = _model.hasProblems() ? kFinishFoundWithProblems : kFinishFound;
    window().setText(kFinishText, _model.getLoop().resources().string(text));
    setButtons(ui::kButtonFinish);
    _model.cancelToClose();
}
