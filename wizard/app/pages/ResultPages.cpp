/*
 * Drives the two pages that follow the advanced detection. The methods page lists the verified
 * specs that have a method text and keeps them in _shown in row order, so a selected row maps back
 * to its spec. Validating that spec makes a validation runner for it. The validation result page
 * leads back to the list, to the welcome page or on to the report, storing the spec first when
 * asked. Aero command links navigate at once through goToPage; on Wizard97 the checked radio
 * button is read when Next is pressed.
 */
#include "wizard/app/pages/ResultPages.h"

#include "wizard/app/pages/ConnectionMethodText.h"
#include "wizard/app/resources/WizardIds.h"
#include "wizard/app/ui/WizardSheet.h"
#include "wizard/lib/Impl/WizConnectionSpecView.h"

using namespace wizard_ids;

namespace {

// Returned by the Next handlers to keep the sheet on this page; any other return is the template
// id of the page to show.
constexpr int kStay = -1;
constexpr int32 kStoreFlag = 0;

}  // namespace

MethodsPage::MethodsPage(CWizardModel& model, ui::SheetStyle set)
    : WizardModelPage(model, set, set == ui::SheetStyle::Aero ? kMethodsAero : kMethods97, 153, 154)
{
}

void MethodsPage::onInit()
{
    // The list's one column spans the list; the layer sizes it to the client area.
    window().setColumnHeader(kMethodList, u"Connection Method");
    if (!isAero()) window().enable(kAddMethod, false);
}

void MethodsPage::onSetActive()
{
    // Cleared along with the rows, so the list and _shown are rebuilt together on every
    // activation.
    _shown.clear();
    std::vector<std::u16string> rows;
    std::vector<std::shared_ptr<WizConnectionSpecView>> specs;
    if (const auto& runner = _model.getAdvancedRunner()) runner->getVerifiedSpecs(specs);
    for (const auto& spec : specs) {
        // Null specs and specs without a text are left out of both vectors: specs A, null, B give
        // two rows, and row 1 is B.
        if (!spec) continue;
        if (auto text = connectionMethodText(*spec)) {
            rows.push_back(std::move(*text));
            _shown.push_back(spec);
        }
    }
    ui::DialogWindow& w = window();
    w.setRows(kMethodList, rows);
    const bool any = !rows.empty();
    if (any) {
        // Preselecting the first row lets validate work without a click.
        w.selectRow(kMethodList, 0);
        w.setFocusedRow(kMethodList, 0);
    }
    if (isAero()) {
        w.enable(kValidateSelected, any);
        // On Aero only the command links move on, so none of Back, Next or Finish is enabled.
        setButtons(0);
    } else {
        // Wizard97 always has a radio choice checked: validate when a row exists, otherwise the
        // report.
        w.setCheck(any ? kValidateSelected : kDisplayReport, true);
        setButtons(ui::kButtonNext);
    }
}

void MethodsPage::onNotify(const ui::NotifyEvent& event)
{
    if (event.controlId != kMethodList) return;
    if (event.code != ui::NotifyCode::Click && event.code != ui::NotifyCode::RightClick) return;
    // A negative row means the click landed off every row; on Aero that leaves the validate link
    // as it was.
    const bool onRow = event.row >= 0;
    if (isAero()) {
        if (onRow) window().enable(kValidateSelected, true);
    } else {
        window().setCheck(onRow ? kValidateSelected : kDisplayReport, true);
    }
}

bool MethodsPage::_validateSelected()
{
    const ui::ControlState* list = window().control(kMethodList);
    const int row = list ? list->selectedRow : -1;
    // Covers no selection (-1) and a row past _shown: with two rows shown, row 2 returns false and
    // makes no runner.
    if (row < 0 || row >= static_cast<int>(_shown.size())) return false;
    _model.createValidationRunner(_shown[static_cast<std::size_t>(row)]);
    return true;
}

void MethodsPage::onCommand(int controlId, ui::CommandCode)
{
    if (!isAero()) return;
    if (controlId == kValidateSelected) {
        if (_validateSelected()) _model.goToPage(kValidationProgress);
    } else if (controlId == kDisplayReport) {
        _model.goToPage(kPreparingReport);
    }
}

int MethodsPage::onWizNext()
{
    if (window().isChecked(kValidateSelected)) return _validateSelected() ? kValidationProgress : kStay;
    if (window().isChecked(kDisplayReport)) return kPreparingReport;
    return kStay;
}

ValidationResultPage::ValidationResultPage(CWizardModel& model, ui::SheetStyle set)
    : WizardModelPage(model, set, set == ui::SheetStyle::Aero ? kValidationResultAero : kValidationResult97, 149, 150)
{
}

void ValidationResultPage::onSetActive()
{
    const bool succeeded = _model.hasSucceeded();
    ui::DialogWindow& w = window();
    w.setText(kValidationResultText,
              _model.getLoop().resources().string(succeeded ? kValidationSucceededText : kValidationFailedText));
    // Only a validation that succeeded can be stored.
    w.enable(kStoreMethod, succeeded);
    if (isAero()) {
        w.setFocus(succeeded ? kStoreMethod : kValidateAnother);
        setButtons(0);
    } else {
        w.setCheck(succeeded ? kStoreMethod : kValidateAnother, true);
        setButtons(ui::kButtonNext);
    }
}

int ValidationResultPage::_choose(int controlId)
{
    switch (controlId) {
    case kValidateAnother:
        return bySet(kMethodsAero, kMethods97);
    case kRestart:
        return bySet(kWelcomeAero, kWelcome97);
    case kStoreMethod: {
        const auto& runner = _model.getValidationRunner();
        std::vector<std::shared_ptr<WizConnectionSpecView>> specs;
        // Any missing piece (no runner, failed lookup, empty list, null first spec) skips the
        // store; only the first spec is stored.
        if (runner && runner->getVerifiedSpecs(specs).succeeded() && !specs.empty() && specs.front()) {
            const QvResult stored = runner->storeSpec(*specs.front(), kStoreFlag);
            if (stored.failed()) stored.logError(u"The validated connection method was not stored");
        }
        // The report follows whether or not the store succeeded.
        return kPreparingReport;
    }
    case kDoNotStore:
        return kPreparingReport;
    default:
        return kStay;
    }
}

void ValidationResultPage::onCommand(int controlId, ui::CommandCode)
{
    if (!isAero()) return;
    const int next = _choose(controlId);
    if (next != kStay) _model.goToPage(next);
}

int ValidationResultPage::onWizNext()
{
    // The first checked button in this order wins; if none is checked, the page stays.
    for (const int id : {kStoreMethod, kDoNotStore, kValidateAnother, kRestart})
        if (window().isChecked(id)) return _choose(id);
    return kStay;
}
