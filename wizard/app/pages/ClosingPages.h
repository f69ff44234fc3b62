#pragma once
// The pages that end a path: the report link (163), the report failure (174,
// Aero), the summaries (Aero 170, Wizard97 158), contact support (Aero 171,
// Wizard97 159) and the Wizard97 finish page (152). The links open the result
// folder and the support contact page through the shell opener, and show them:
// the support page's address and, once packed, the report archive's path. A
// target that cannot be opened is named on the page below the links, and the
// contact page says first when the run found or verified no method.

#include "wizard/app/pages/WizardModelPage.h"

class ReportLinkPage final : public WizardModelPage
{
public:
    ReportLinkPage(CWizardModel& model, ui::SheetStyle set);
    void onSetActive() override;
    void onNotify(const ui::NotifyEvent& event) override;
    int onWizNext() override;
};

class ReportFailedPage final : public WizardModelPage
{
public:
    explicit ReportFailedPage(CWizardModel& model);
    void onSetActive() override;
};

class SummaryAeroPage final : public WizardModelPage
{
public:
    explicit SummaryAeroPage(CWizardModel& model);
    void onSetActive() override;
    int onWizNext() override;
};

class Summary97Page final : public WizardModelPage
{
public:
    explicit Summary97Page(CWizardModel& model);
    void onSetActive() override;
    int onWizNext() override;
};

class ContactSupportPage final : public WizardModelPage
{
public:
    ContactSupportPage(CWizardModel& model, ui::SheetStyle set);
    void onSetActive() override;
    void onNotify(const ui::NotifyEvent& event) override;
    int onWizNext() override;
    int onWizBack() override;
};

class Finish97Page final : public WizardModelPage
{
public:
    explicit Finish97Page(CWizardModel& model);
    void onSetActive() override;
};

// Opens the module's result folder (links 1021); the window names it when it
// cannot be opened.
void openResultFolder(CWizardModel& model, ui::DialogWindow& window);
