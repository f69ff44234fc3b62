/*
 * Starts each path of the wizard. The welcome pages record standard or advanced mode in the model
 * and make the runners the path needs, then move to a progress page or the configuration page. A
 * standard run, or an advanced run without configuring, starts only if openProductPage succeeds;
 * the configure path goes on without it. Aero command links navigate at once through goToPage;
 * Wizard97 returns the next page from onWizNext.
 */
#include "wizard/app/pages/StartPages.h"

#include "wizard/app/CWizardModule.h"
#include "wizard/app/resources/WizardIds.h"
#include "wizard/app/resources/WizardText.h"
#include "wizard/app/ui/WizardSheet.h"

using namespace wizard_ids;

namespace {

constexpr int kStay = -1;

void showVersion(ui::DialogWindow& window)
{
    const QvString& version = gWizardModule._versionText;
    window.setText(kVersionText, toUiText(version));
}

}  // namespace

AeroWelcomePage::AeroWelcomePage(CWizardModel& model)
    : WizardModelPage(model, ui::SheetStyle::Aero, kWelcomeAero, 157, 158)
{
}

void AeroWelcomePage::onInit()
{
    showVersion(window());
    // Made once, when the page's window is made, not on each activation.
    _model.createArchiveRunner();
}

void AeroWelcomePage::onSetActive()
{
    // Each return to the welcome page starts with no problems left from an earlier run.
    _model.clearProblems();
    setButtons(ui::kButtonCancel);
    // Hides Next and keeps Cancel shown; the command links do the navigating.
    sheet().showWizardButtons(ui::kButtonCancel, ui::kButtonNext | ui::kButtonCancel);
}

void AeroWelcomePage::_setUpAdvanced(bool configure)
{
    _model.setAdvancedMode(true);
    _model.setConfigureSettings(configure);
    _model.createAdvancedRunner();
    _model.createReportRunner();
}

void AeroWelcomePage::onCommand(int controlId, ui::CommandCode)
{
    switch (controlId) {
    case kRunStandard:
        _model.setAdvancedMode(false);
        if (_model.openProductPage()) _model.goToPage(kStandardProgress);
        break;
    case kRunAdvanced:
        _setUpAdvanced(false);
        if (_model.openProductPage()) _model.goToPage(kAdvancedProgress);
        break;
    case kConfigureAdvanced:
        _setUpAdvanced(true);
        // Configuring skips the product page here; the additional-tests page asks for it when DPD
        // is on.
        _model.goToPage(kConfiguration);
        break;
    default:
        break;
    }
}

Welcome97Page::Welcome97Page(CWizardModel& model) : WizardModelPage(model, ui::SheetStyle::Wizard97, kWelcome97, 0, 0)
{
}

void Welcome97Page::onInit()
{
    showVersion(window());
    _model.createArchiveRunner();
}

void Welcome97Page::onSetActive()
{
    _model.clearProblems();
    setButtons(ui::kButtonNext);
}

void Welcome97Page::onCommand(int controlId, ui::CommandCode)
{
    if (controlId != kAdvancedModeCheck) return;
    const bool advanced = window().isChecked(kAdvancedModeCheck);
    window().show(kAdvancedWarningBitmap, advanced);
    window().show(kAdvancedWarningText, advanced);
}

int Welcome97Page::onWizNext()
{
    const bool advanced = window().isChecked(kAdvancedModeCheck);
    _model.setAdvancedMode(advanced);
    // The advanced path's product page check is left to a later page.
    if (advanced) return kWizardMode97;
    return _model.openProductPage() ? kStandardProgress : kStay;
}

WizardMode97Page::WizardMode97Page(CWizardModel& model)
    : WizardModelPage(model, ui::SheetStyle::Wizard97, kWizardMode97, 132, 133)
{
}

void WizardMode97Page::onSetActive()
{
    // Made again on each activation, so going Back and then Next again gives fresh runners.
    _model.createAdvancedRunner();
    _model.createReportRunner();
    setButtons(ui::kButtonBack | ui::kButtonNext);
}

int WizardMode97Page::onWizNext()
{
    if (window().isChecked(kModeStandard)) {
        _model.setConfigureSettings(false);
        return _model.openProductPage() ? kAdvancedProgress : kStay;
    }
    if (window().isChecked(kModeCustom)) {
        _model.setConfigureSettings(true);
        return kConfiguration;
    }
    return kStay;
}
