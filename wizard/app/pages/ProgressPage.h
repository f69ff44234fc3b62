#pragma once
// The pages that run something and show its progress: the advanced detection
// (167), the validation (168), the standard detection (154) and the preparing
// of the report (164). Activation starts the page's runner (one that has not
// run yet) with this page as the listener window; the runner's posts move the
// progress bar and its end moves the page on, through the archive where the
// page packs the report. Back and Cancel stop the page's runners first.
//
// Posts reach a page only while it runs something: a late message of a run
// that was stopped finds the page idle and is dropped.

#include <memory>

#include "wizard/app/pages/WizardModelPage.h"

class ProgressPage final : public WizardModelPage
{
public:
    enum class Kind { AdvancedDetection, Validation, StandardDetection, PreparingReport };

    ProgressPage(CWizardModel& model, ui::SheetStyle set, Kind kind);

    void onSetActive() override;
    void onMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override;
    int onWizNext() override;
    int onWizBack() override;
    bool onQueryCancel() override;

private:
    // The page that follows a finished run in this page's set.
    int _pageAfterRun() const;
    void _finished(bool succeeded);
    void _archiveDone(bool packed);
    void _startArchive();
    void _stopRuns();
    // Wizard97: Next (and Back) with the completion text.
    void _offerNext(ui::WizardButtons buttons);

    const Kind _kind;
    std::shared_ptr<IWizardTestRunner> _runner;
    bool _running = false;
    bool _archiving = false;
};
