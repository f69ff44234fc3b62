/*
 * One page class serves the four runs. onSetActive points the UI listener at the page and starts
 * the run of its kind, and the posted messages move the bar. The finish message leads to the
 * result pages, or to the archive runner for standard detection and the report; the archive's done
 * message then moves the page on. The _running and _archiving flags gate the messages, and Back
 * and Cancel stop both before the page is left.
 */
#include "wizard/app/pages/ProgressPage.h"

#include "runtime/Shared/Debugging/QvDebug.h"
#include "wizard/app/resources/WizardIds.h"
#include "wizard/app/ui/WizardSheet.h"
#include "wizard/lib/Impl/WizConnectionSpecView.h"

using namespace wizard_ids;

namespace {

// Answers to Next or Back: -1 keeps the sheet on this page, and 0 lets it move to the neighbouring
// page.
constexpr int kStay = -1;
constexpr int kNeighbour = 0;
constexpr int32 kStoreFlag = 0;

int dialogOf(ProgressPage::Kind kind)
{
    switch (kind) {
    case ProgressPage::Kind::AdvancedDetection:
        return kAdvancedProgress;
    case ProgressPage::Kind::Validation:
        return kValidationProgress;
    case ProgressPage::Kind::StandardDetection:
        return kStandardProgress;
    case ProgressPage::Kind::PreparingReport:
        break;
    }
    return kPreparingReport;
}

int titleOf(ProgressPage::Kind kind)
{
    switch (kind) {
    case ProgressPage::Kind::Validation:
        return 159;
    case ProgressPage::Kind::PreparingReport:
        return 147;
    default:
        return 130;
    }
}

const QvChar* sourceOf(ProgressPage::Kind kind, bool aero)
{
    switch (kind) {
    case ProgressPage::Kind::AdvancedDetection:
        return aero ? u"WizAeroAdvancedVerifyProgressPage" : u"WizAdvancedVerifyProgressPage";
    case ProgressPage::Kind::Validation:
        return aero ? u"WizAeroAdvancedValidateProgressPage" : u"WizAdvancedValidateProgressPage";
    case ProgressPage::Kind::StandardDetection:
        return aero ? u"WizAeroProgressPage" : u"WizProgressPage";
    case ProgressPage::Kind::PreparingReport:
        break;
    }
    return aero ? u"WizAeroAdvancedPrepareReportPage" : u"WizAdvancedPrepareReportPage";
}

}  // namespace

ProgressPage::ProgressPage(CWizardModel& model, ui::SheetStyle set, Kind kind)
    : WizardModelPage(model, set, dialogOf(kind), titleOf(kind), titleOf(kind) + 1), _kind(kind)
{
}

void ProgressPage::onSetActive()
{
    if (_kind == Kind::PreparingReport) {
        setButtons(0);
    } else {
        // Back, Next and Cancel shown, Finish hidden (the Aero standard page's rule).
        setButtons(ui::kButtonBack);
    }
    // The bar starts at 0 of 10 until the run posts its total.
    window().setProgressRange(kProgressBar, 0, 10);
    window().setProgressPos(kProgressBar, 0);
    window().show(kCompletionText, false);
    // Pointed at this page before the run starts, so the run's first message reaches it.
    _model.setListenerWindow(windowId());

    switch (_kind) {
    case Kind::AdvancedDetection:
        _runner = _model.freshRunner(RunnerMode::Advanced);
        break;
    case Kind::Validation:
        _runner = _model.freshRunner(RunnerMode::Validation);
        break;
    case Kind::StandardDetection:
        _model.createStandardRunner();
        _runner = _model.getStandardRunner();
        break;
    case Kind::PreparingReport:
        _runner = _model.freshRunner(RunnerMode::ReportOnly);
        break;
    }
    _archiving = false;
    // Set before startRun so the run's messages are taken once the page returns to the loop.
    _running = true;
    // A missing runner (none of that kind was created) counts as a failed start with
    // eNotInitialized.
    const QvResult started = _runner ? _runner->startRun() : QvResult(QvError::eNotInitialized);
    if (started.succeeded()) return;

    _running = false;
    QvDebug::logMessage(3, nullptr, sourceOf(_kind, isAero()), u"The test run could not be started: %d",
                        started.getCode());
    // A failed report run goes to the report failure page or the finish page; other runs count as
    // not succeeded and go to their result page.
    if (_kind == Kind::PreparingReport) {
        _model.goToPage(bySet(kReportFailedAero, kFinish97));
        return;
    }
    _model.setSucceeded(false);
    _model.goToPage(_pageAfterRun());
}

int ProgressPage::_pageAfterRun() const
{
    switch (_kind) {
    case Kind::AdvancedDetection:
        return bySet(kMethodsAero, kMethods97);
    case Kind::Validation:
        return bySet(kValidationResultAero, kValidationResult97);
    case Kind::StandardDetection:
        return bySet(kContactSupportAero, kContactSupport97);
    case Kind::PreparingReport:
        break;
    }
    return kReportLink;
}

void ProgressPage::onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    switch (message) {
    case kMsgTotal:
        // The range is the total plus two: a total of 8 gives 0 to 10.
        if (_running) window().setProgressRange(kProgressBar, 0, static_cast<int>(wParam) + 2);
        return;
    case kMsgDone:
        if (_running) window().setProgressPos(kProgressBar, static_cast<int>(wParam));
        return;
    case kMsgFinished:
        if (_running) _finished(wParam != 0);
        return;
    case kMsgArchiveDone:
        if (_archiving) _archiveDone(wParam != 0);
        return;
    default:
        WizardModelPage::onMessage(message, wParam, lParam);
    }
}

void ProgressPage::_finished(bool succeeded)
{
    _running = false;
    // The report run leaves the outcome of the earlier run untouched.
    if (_kind != Kind::PreparingReport) _model.setSucceeded(succeeded);
    if (_kind == Kind::StandardDetection && succeeded) {
        std::vector<std::shared_ptr<WizConnectionSpecView>> specs;
        // Only the first verified spec is stored; a store failure is logged and the page goes on.
        if (_runner->getVerifiedSpecs(specs).succeeded() && !specs.empty()) {
            const QvResult stored = _runner->storeSpec(*specs.front(), kStoreFlag);
            if (stored.failed()) stored.logError(u"The verified connection method was not stored");
        }
        setButtons(0);
    }
    // The run has reported its end; this joins its thread before the page moves on.
    _model.stopRunner(_runner);

    switch (_kind) {
    case Kind::AdvancedDetection:
    case Kind::Validation:
        // Aero moves on by itself; Wizard97 shows the completion text and waits for Next.
        if (isAero()) _model.goToPage(_pageAfterRun());
        else _offerNext(ui::kButtonBack | ui::kButtonNext);
        return;
    case Kind::StandardDetection:
    case Kind::PreparingReport:
        _startArchive();
        return;
    }
}

void ProgressPage::_startArchive()
{
    _archiving = true;
    const QvResult started = _model.startArchiveRunner();
    if (started.succeeded()) return;
    _archiving = false;
    QvDebug::logMessage(3, nullptr, sourceOf(_kind, isAero()), u"The report archive could not be started: %d",
                        started.getCode());
    if (_kind == Kind::PreparingReport) {
        _model.goToPage(bySet(kReportFailedAero, kFinish97));
        return;
    }
    // A standard run whose archive cannot start is treated as failed.
    _model.setSucceeded(false);
    _model.goToPage(bySet(kContactSupportAero, kContactSupport97));
}

void ProgressPage::_archiveDone(bool packed)
{
    _archiving = false;
    // Joins the archive thread before its outcome is recorded for the closing pages.
    _model.stopArchiveRunner();
    _model.setReportPacked(packed);
    if (_kind == Kind::PreparingReport) {
        _model.goToPage(kReportLink);
    } else if (isAero()) {
        // Aero leaves by itself; Wizard97 waits for Next, which onWizNext sends on by the run's
        // outcome.
        _model.goToPage(_model.hasSucceeded() ? kSummaryAero : kContactSupportAero);
    } else {
        _offerNext(ui::kButtonNext);
    }
}

void ProgressPage::_offerNext(ui::WizardButtons buttons)
{
    setButtons(buttons);
    window().show(kCompletionText, true);
}

int ProgressPage::onWizNext()
{
    switch (_kind) {
    case Kind::AdvancedDetection:
        return kMethods97;
    case Kind::Validation:
        return kValidationResult97;
    case Kind::StandardDetection:
        return _model.hasSucceeded() ? kSummary97 : kContactSupport97;
    case Kind::PreparingReport:
        break;
    }
    return kStay;
}

void ProgressPage::_stopRuns()
{
    _running = false;
    _model.stopRunner(_runner);
    if (_archiving) {
        _archiving = false;
        _model.stopArchiveRunner();
    }
}

int ProgressPage::onWizBack()
{
    _stopRuns();
    switch (_kind) {
    case Kind::AdvancedDetection:
        // With settings configured, Back returns to the previous page in order; otherwise it goes
        // to the welcome or mode page.
        return _model.isConfigureSettings() ? kNeighbour : bySet(kWelcomeAero, kWizardMode97);
    case Kind::Validation:
        return bySet(kMethodsAero, kMethods97);
    case Kind::StandardDetection:
        return _model.isAdvancedMode() ? kNeighbour : bySet(kWelcomeAero, kWelcome97);
    case Kind::PreparingReport:
        break;
    }
    return kNeighbour;
}

bool ProgressPage::onQueryCancel()
{
    // Both runs are stopped and joined before the sheet is allowed to close.
    _stopRuns();
    return true;
}
