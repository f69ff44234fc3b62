#pragma once
// The pages that act on the advanced detection's results: the connection
// methods list (Aero 172 with command links, Wizard97 165 with radio buttons)
// and the validation result with the choice to store the method (Aero 173,
// Wizard97 162).

#include <memory>
#include <vector>

#include "wizard/app/pages/WizardModelPage.h"

class WizConnectionSpecView;

class MethodsPage final : public WizardModelPage
{
public:
    MethodsPage(CWizardModel& model, ui::SheetStyle set);
    void onInit() override;
    void onSetActive() override;
    void onCommand(int controlId, ui::CommandCode code) override;
    void onNotify(const ui::NotifyEvent& event) override;
    int onWizNext() override;

private:
    // createValidationRunner for the selected row; false without one.
    bool _validateSelected();

    std::vector<std::shared_ptr<WizConnectionSpecView>> _shown;
};

class ValidationResultPage final : public WizardModelPage
{
public:
    ValidationResultPage(CWizardModel& model, ui::SheetStyle set);
    void onSetActive() override;
    void onCommand(int controlId, ui::CommandCode code) override;
    int onWizNext() override;

private:
    // The page a choice leads to, storing the method first for 1058.
    int _choose(int controlId);
};
