#pragma once
// One run of the wizard's sheet on the UI loop: makes the model with its
// credentials prompt, builds the chosen page set, runs it until it ends, and
// when its window goes answers every open prompt with Cancel, stops the runs
// and lets the test engine's builder go.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "wizard/app/model/CWizardModel.h"

namespace ui {
class UiLoop;
}

struct WizardSheetParts
{
    std::shared_ptr<CKVLWizardProductAgent> productAgent;
    std::shared_ptr<IWizardTestEngine> engine;
    ui::ShellOpener shellOpener;
    CWizardModel::ArchiveFactory archiveFactory = CWizardModel::realArchiveFactory();
    ui::SheetStyle set = ui::SheetStyle::Aero;
    // Told of the model and the sheet once built, on the UI thread (tests).
    std::function<void(CWizardModel&, ui::WizardSheet&)> whenBuilt;
};

// eNoError once the sheet has ended.
QvResult runWizardSheet(ui::UiLoop& loop, const WizardSheetParts& parts);
