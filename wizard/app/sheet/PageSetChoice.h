#pragma once
// Which page set the wizard shows. The command-line key "PageSet" wins, then
// the value "PageSet" under the product key (the user's hive, then the
// machine's); each names "Aero" or "Wizard97" in any letter case. Without
// either, the Aero set is shown on Windows NT 6 or later (QvPlatform::isVista),
// else the Wizard97 set. An unknown value is logged as a warning and passed
// over.

#include "runtime/Shared/Strings/QvQueryString.h"
#include "wizard/app/ui/UiTypes.h"

namespace page_set_choice {

inline constexpr QvChar kPageSetName[] = u"PageSet";

// The set for the command line's pairs and the settings in the registry.
ui::SheetStyle choosePageSet(const QvQueryString& commandLine);

}  // namespace page_set_choice
