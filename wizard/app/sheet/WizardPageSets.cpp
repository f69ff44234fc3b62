/*
 * Builds a WizardSheet and adds one style's pages in the order the sheet shows them; every page
 * gets the same model reference. Both sets share the configuration, additional tests, progress,
 * methods, validation, report link and contact-support pages. Aero adds its own welcome,
 * report-failed and summary pages (13 in all). Wizard97 adds a welcome page, a mode page, a finish
 * page and a summary page, but no report-failed page (14 in all).
 */
#include "wizard/app/sheet/WizardPageSets.h"

#include "wizard/app/pages/ClosingPages.h"
#include "wizard/app/pages/ProgressPage.h"
#include "wizard/app/pages/ResultPages.h"
#include "wizard/app/pages/SettingsPages.h"
#include "wizard/app/pages/StartPages.h"
#include "wizard/app/resources/WizardIds.h"

std::unique_ptr<ui::WizardSheet> buildPageSet(ui::SheetStyle set, CWizardModel& model)
{
    using Kind = ProgressPage::Kind;
    // The caption and icon come from wizard_ids.
    auto sheet = std::make_unique<ui::WizardSheet>(wizard_ids::kCaption, wizard_ids::kIconId, set);
    // Moves ownership of each page into the sheet.
    const auto add = [&sheet](std::unique_ptr<ui::WizardPage> page) { sheet->addPage(std::move(page)); };
    // Any style other than Aero takes the Wizard97 branch.
    if (set == ui::SheetStyle::Aero) {
        add(std::make_unique<AeroWelcomePage>(model));
        add(std::make_unique<ConfigurationPage>(model, set));
        add(std::make_unique<AdditionalTestsPage>(model, set));
        // The four ProgressPage entries differ only by Kind, which selects among the four progress
        // templates.
        add(std::make_unique<ProgressPage>(model, set, Kind::AdvancedDetection));
        add(std::make_unique<MethodsPage>(model, set));
        add(std::make_unique<ProgressPage>(model, set, Kind::Validation));
        add(std::make_unique<ValidationResultPage>(model, set));
        add(std::make_unique<ProgressPage>(model, set, Kind::PreparingReport));
        add(std::make_unique<ReportLinkPage>(model, set));
        add(std::make_unique<ReportFailedPage>(model));
        add(std::make_unique<ProgressPage>(model, set, Kind::StandardDetection));
        add(std::make_unique<SummaryAeroPage>(model));
        add(std::make_unique<ContactSupportPage>(model, set));
    } else {
        add(std::make_unique<Welcome97Page>(model));
        add(std::make_unique<WizardMode97Page>(model));
        add(std::make_unique<ConfigurationPage>(model, set));
        add(std::make_unique<AdditionalTestsPage>(model, set));
        add(std::make_unique<ProgressPage>(model, set, Kind::AdvancedDetection));
        add(std::make_unique<MethodsPage>(model, set));
        add(std::make_unique<ProgressPage>(model, set, Kind::Validation));
        add(std::make_unique<ValidationResultPage>(model, set));
        add(std::make_unique<ProgressPage>(model, set, Kind::PreparingReport));
        add(std::make_unique<ReportLinkPage>(model, set));
        add(std::make_unique<ProgressPage>(model, set, Kind::StandardDetection));
        add(std::make_unique<Finish97Page>(model));
        add(std::make_unique<Summary97Page>(model));
        add(std::make_unique<ContactSupportPage>(model, set));
    }
    return sheet;
}
