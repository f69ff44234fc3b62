#pragma once
// The wizard's dialog templates (the pages of both page sets and the dialogs
// 155, 156 and 157) and its string table. The product page address (string
// 134) is a product setting, so the tables are made from the settings in force.

#include "wizard/app/ui/DialogTemplate.h"

struct WizProductSettings;

// The tables for these settings.
ui::ResourceTables makeWizardResources(const WizProductSettings& settings);
