#pragma once
// The wizard's two page sets over one model, in sheet order:
//   Aero      169, 160, 161, 167, 172, 168, 173, 164, 163, 174, 154, 170, 171
//   Wizard97  151, 153, 160, 161, 167, 165, 168, 162, 164, 163, 154, 152, 158, 159
// with the icon 128 and the caption string 129; both open on their first page.

#include <memory>

#include "wizard/app/ui/WizardSheet.h"

class CWizardModel;

std::unique_ptr<ui::WizardSheet> buildPageSet(ui::SheetStyle set, CWizardModel& model);
