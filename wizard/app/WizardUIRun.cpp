/*
 * Builds the wizard's resource tables from the product settings and runs the user interface with a
 * start function. That function parses the process command line and fills the sheet parts with the
 * agent, a test engine and the chosen page set. It then runs the wizard sheet on the loop and
 * answers the sheet's result.
 */
#include "wizard/app/WizardUIRun.h"

#include "wizard/app/CommAgent/CommandLine.h"
#include "wizard/app/model/WizardTestEngine.h"
#include "wizard/app/resources/WizardResources.h"
#include "wizard/app/sheet/PageSetChoice.h"
#include "wizard/app/sheet/WizardSheetRun.h"
#include "wizard/app/ui/UserInterfaceRun.h"
#include "wizard/lib/Config/WizProductSettings.h"

QvResult runWizardUI(const std::shared_ptr<CKVLWizardProductAgent>& productAgent)
{
    // The loop keeps a reference to the tables: they live as long as the run.
    const ui::ResourceTables resources = makeWizardResources(getProductSettings());
    return ui::runUserInterface(resources, [&productAgent](ui::UiLoop& loop) {
        QvQueryString pairs;
        CommandLine::parse(CommandLine::processCommandLine(), pairs);
        WizardSheetParts parts;
        parts.productAgent = productAgent;
        parts.engine = makeWizardTestEngine(productAgent);
        parts.set = page_set_choice::choosePageSet(pairs);
        return runWizardSheet(loop, parts);
    });
}
