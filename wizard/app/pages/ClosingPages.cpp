/*
 * The closing pages read the model's outcome flags (succeeded, problems, report packed) to pick
 * their text, buttons and next page. Their links open through openTarget, which goes to the
 * model's shell opener and writes a failure line under the links when nothing opens. Aero pages
 * show only their own buttons through onlyButtons. Wizard97 pages move on to the finish page,
 * which reads the flags and calls cancelToClose.
 */
#include "wizard/app/pages/ClosingPages.h"

#include <string>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/app/CWizardArchiveRunner.h"
#include "wizard/app/CWizardModule.h"
#include "wizard/app/resources/WizardIds.h"
#include "wizard/app/resources/WizardText.h"
#include "wizard/app/ui/WizardSheet.h"
#include "wizard/lib/Config/WizProductSettings.h"

using namespace wizard_ids;

namespace {

bool isLinkActivation(const ui::NotifyEvent& event)
{
    // Both a click and Return on a focused link open it.
    return event.code == ui::NotifyCode::LinkClick || event.code == ui::NotifyCode::LinkReturn;
}

// Opens the target; when it cannot be opened (no opener, or a terminal where
// nothing it starts could show), the page says so below its links.
void openTarget(CWizardModel& model, ui::DialogWindow& window, const QvString& target, const QvChar* what)
{
    // A success also hides a failure line left by an earlier try.
    if (model.openInShell(toUiText(target))) {
        window.show(kOpenFailedText, false);
        return;
    }
    QvDebug::logMessage(2, nullptr, u"WizardPages", u"The %s could not be opened", what);
    window.setText(kOpenFailedText, u"Could not open the " + std::u16string(what) + u": " + toUiText(target));
    window.show(kOpenFailedText, true);
}

// The link's text is its target once the target is known.
void showTarget(ui::DialogWindow& window, int linkId, const QvString& target)
{
    // The anchor tags make the whole target text the link.
    window.setText(linkId, u"<a>" + toUiText(target) + u"</a>");
}

// The report link shows where the archive is once it has been packed.
void showReportPlace(const CWizardModel& model, ui::DialogWindow& window)
{
    // Before the archive is packed, the link keeps its dialog text.
    if (!model.isReportPacked()) return;
    QvString shortName;
    model.getProductAgent()->getShortName(shortName);
    showTarget(window, kReportLinkControl, CWizardArchiveRunner::zipPath(gWizardModule._resultFolder, shortName));
}

// Aero: exactly these buttons shown and enabled.
void onlyButtons(ui::WizardSheet& sheet, ui::WizardButtons buttons)
{
    // The mask covers every button, so each button not in the set is hidden.
    sheet.showWizardButtons(buttons, ui::kAllWizardButtons);
    // Cancel stays enabled beside the shown buttons.
    sheet.setWizardButtons(buttons | ui::kButtonCancel);
}

}  // namespace

void openResultFolder(CWizardModel& model, ui::DialogWindow& window)
{
    openTarget(model, window, gWizardModule._resultFolder, u"result folder");
}

ReportLinkPage::ReportLinkPage(CWizardModel& model, ui::SheetStyle set)
    : WizardModelPage(model, set, kReportLink, 147, 148)
{
}

void ReportLinkPage::onSetActive()
{
    // Wizard97 offers Next here, and onWizNext leads to the finish page.
    if (isAero()) onlyButtons(sheet(), ui::kButtonFinish);
    else setButtons(ui::kButtonNext);
    // Clears a failure line from an earlier visit before the links are shown again.
    window().show(kOpenFailedText, false);
    showReportPlace(_model, window());
}

void ReportLinkPage::onNotify(const ui::NotifyEvent& event)
{
    if (event.controlId == kReportLinkControl && isLinkActivation(event)) openResultFolder(_model, window());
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
    // Next and Cancel are relabelled and Finish is hidden, so Cancel ends the wizard from this
    // page.
    sheet().setButtonText(ui::kButtonNext, u"I still have problems");
    sheet().setButtonText(ui::kButtonCancel, u"Finish");
    setButtons(ui::kButtonNext | ui::kButtonCancel);
    sheet().showWizardButtons(ui::kButtonNext | ui::kButtonCancel,
                              ui::kButtonNext | ui::kButtonCancel | ui::kButtonFinish);
}

int SummaryAeroPage::onWizNext()
{
    // Records that problems remain before leading to contact support.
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
    // A checked box clears the problems flag and leads to the finish page; an unchecked box sets
    // it and leads to contact support.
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
    // A run that found or verified no method leads here: the page says so first.
    window().setText(kOutcomeText, u"No connection method was found or verified.");
    // The outcome line shows only when the run did not succeed.
    window().show(kOutcomeText, !_model.hasSucceeded());
    window().show(kOpenFailedText, false);
    showTarget(window(), kSupportLink, getProductSettings().supportPageUrl);
    showReportPlace(_model, window());
    if (isAero()) {
        onlyButtons(sheet(), ui::kButtonBack | ui::kButtonFinish);
    } else {
        // Wizard97 offers Back only after a successful run; a failed run leaves Next alone.
        setButtons(_model.hasSucceeded() ? ui::kButtonBack | ui::kButtonNext
                                                      : ui::WizardButtons(ui::kButtonNext));
    }
}

void ContactSupportPage::onNotify(const ui::NotifyEvent& event)
{
    if (!isLinkActivation(event)) return;
    if (event.controlId == kSupportLink) {
        openTarget(_model, window(), getProductSettings().supportPageUrl, u"support page");
    } else if (event.controlId == kReportLinkControl) {
        openResultFolder(_model, window());
    }
}

int ContactSupportPage::onWizNext()
{
    return kFinish97;
}

int ContactSupportPage::onWizBack()
{
    // Aero goes back to the welcome page; 0 lets the Wizard97 sheet move to the neighbouring page.
    return isAero() ? kWelcomeAero : 0;
}

Finish97Page::Finish97Page(CWizardModel& model)
    : WizardModelPage(model, ui::SheetStyle::Wizard97, kFinish97, 0, 0)
{
}

void Finish97Page::onSetActive()
{
    // A run that did not succeed gives kFinishNotFound whatever the problems flag holds; a
    // successful one picks the text by hasProblems.
    int text = kFinishNotFound;
    if (_model.hasSucceeded()) text = _model.hasProblems() ? kFinishFoundWithProblems : kFinishFound;
    window().setText(kFinishText, _model.getLoop().resources().string(text));
    setButtons(ui::kButtonFinish);
    _model.cancelToClose();
}
