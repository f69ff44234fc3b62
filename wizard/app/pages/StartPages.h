#pragma once
// The pages that start a path: the Aero welcome page (169) with its three
// command links, and the Wizard97 welcome page (151) and wizard-mode page (153).
// The welcome pages make the first archive runner when their window is made.

#include "wizard/app/pages/WizardModelPage.h"

class AeroWelcomePage final : public WizardModelPage
{
public:
    explicit AeroWelcomePage(CWizardModel& model);
    void onInit() override;
    void onSetActive() override;
    void onCommand(int controlId, ui::CommandCode code) override;

private:
    // Advanced mode, the configure switch, a fresh advanced and report runner.
    void _setUpAdvanced(bool configure);
};

class Welcome97Page final : public WizardModelPage
{
public:
    explicit Welcome97Page(CWizardModel& model);
    void onInit() override;
    void onSetActive() override;
    void onCommand(int controlId, ui::CommandCode code) override;
    int onWizNext() override;
};

class WizardMode97Page final : public WizardModelPage
{
public:
    explicit WizardMode97Page(CWizardModel& model);
    void onSetActive() override;
    int onWizNext() override;
};
