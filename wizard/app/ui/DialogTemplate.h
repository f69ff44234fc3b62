#pragma once
// Dialog templates and the string table: the data that pages and dialogs are
// built from. A template lists its controls in tab order with their place (in
// dialog units) and their state when the window is made.

#include <map>
#include <string>
#include <vector>

#include "wizard/app/ui/UiTypes.h"

namespace ui {

// Initial state of a control, as bits.
enum ControlFlag : unsigned {
    kDisabled = 1,
    kHidden = 2,
    kChecked = 4,
    kGroupStart = 8,  // starts a radio group
    kPassword = 16,   // edits
};

struct ControlTemplate {
    int id = 0;
    ControlKind kind = ControlKind::Label;
    std::u16string text;  // "&" marks a mnemonic; links hold "<a>...</a>"
    int x = 0, y = 0, width = 0, height = 0;
    unsigned flags = 0;
    std::u16string note;  // command links: the note below the main text
};

struct DialogTemplate {
    int id = 0;
    int width = 0, height = 0;
    std::vector<ControlTemplate> controls;
    std::u16string caption = {};  // a dialog's title bar; pages show their sheet's
};

struct ResourceTables {
    std::map<int, DialogTemplate> dialogs;
    std::map<int, std::u16string> strings;

    // The template of a dialog id, or nullptr.
    const DialogTemplate* dialog(int id) const;
    // The string of an id; empty for an id that is not in the table.
    std::u16string string(int id) const;
};

// The text without its mnemonic marks ("&&" stays as one "&").
std::u16string withoutMnemonic(const std::u16string& text);

}  // namespace ui
