#pragma once
// What the terminal backend shows, as lines of UTF-8 text: the sheet's
// caption, the page's header, every shown control with its state, the wizard
// buttons, and the open dialogs below. Texts pass through printableText, so no
// control character from a text ever reaches the terminal. Password edits
// show none of their text.

#include <string>
#include <vector>

#include "wizard/app/ui/ModalDialog.h"
#include "wizard/app/ui/WizardSheet.h"

namespace ui::terminal {

// Where the keyboard focus is when it is not on a control: on a wizard
// button (0: on the controls).
struct TerminalFocus {
    WizardButton button = WizardButton(0);
};

// UTF-8 for the terminal: mnemonic marks removed, control characters and
// unpaired surrogates shown as "?".
std::string printableText(const std::u16string& text);

// The lines of one window's controls; the focused one is marked with ">".
std::vector<std::string> controlLines(const DialogWindow& window, bool showFocus);

std::vector<std::string> screenLines(WizardSheet* sheet, const std::vector<ModalDialog*>& dialogs,
                                     const ResourceTables& resources, TerminalFocus focus);

}  // namespace ui::terminal
