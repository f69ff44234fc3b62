#pragma once
// The two settings pages of the advanced path, over the advanced runner's
// configuration: the configuration page (160: proxy detection switches, a
// proxy of the user's, the TCP server) and the additional-tests page (161: the
// UDP test and its server, the DNS and address-range tests). Each loads the
// configuration on activation and writes it on Next; invalid input keeps the
// page and puts the focus on the first control at fault.

#include <optional>
#include <string>

#include "wizard/app/pages/WizardModelPage.h"

// A port text: the decimal value of its leading digits, valid from 1 to 65535
// ("8080abc" is 8080; "", "abc" and "65536" are not ports).
std::optional<uint16> parsePortText(const std::u16string& text);

class ConfigurationPage final : public WizardModelPage
{
public:
    ConfigurationPage(CWizardModel& model, ui::SheetStyle set);
    void onSetActive() override;
    void onCommand(int controlId, ui::CommandCode code) override;
    int onWizNext() override;
    int onWizBack() override;

private:
    void _enableDependents();
    int _stayWithFocusOn(int controlId);
};

class AdditionalTestsPage final : public WizardModelPage
{
public:
    AdditionalTestsPage(CWizardModel& model, ui::SheetStyle set);
    void onInit() override;
    void onSetActive() override;
    void onCommand(int controlId, ui::CommandCode code) override;
    int onWizNext() override;
    int onWizBack() override;

private:
    void _enableUdpControls();
};
