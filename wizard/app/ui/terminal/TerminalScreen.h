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

// The screen in three parts: the caption and the page's header (head), the
// page's control lines (body), and the buttons, the open dialogs and the key
// line (foot).
struct ScreenParts {
    std::vector<std::string> head;
    std::vector<std::string> body;
    std::vector<std::string> foot;
};

ScreenParts screenParts(WizardSheet* sheet, const std::vector<ModalDialog*>& dialogs, const ResourceTables& resources,
                        TerminalFocus focus);
// The three parts one after the other.
std::vector<std::string> screenLines(WizardSheet* sheet, const std::vector<ModalDialog*>& dialogs,
                                     const ResourceTables& resources, TerminalFocus focus);

// The line cut into lines of at most columns code points: at the last blank
// that fits where there is one, each further line under the first one's
// indentation (a focus mark counts as indentation).
std::vector<std::string> wrappedLine(const std::string& line, std::size_t columns);
// What a terminal of columns x rows shows: every line wrapped; when there are
// more than rows, the head and the foot stay and the body shows the part that
// holds its focused control (the line marked "> "), or its start.
std::vector<std::string> fitToTerminal(const ScreenParts& parts, std::size_t columns, std::size_t rows);

}  // namespace ui::terminal
