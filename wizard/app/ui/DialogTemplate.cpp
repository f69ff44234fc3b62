/*
 * Looks up templates and strings by id, giving nullptr or an empty string for a missing id, and
 * strips mnemonic marks from text.
 */
#include "wizard/app/ui/DialogTemplate.h"

namespace ui {

const DialogTemplate* ResourceTables::dialog(int id) const
{
    const auto found = dialogs.find(id);
    return found == dialogs.end() ? nullptr : &found->second;
}

std::u16string ResourceTables::string(int id) const
{
    const auto found = strings.find(id);
    return found == strings.end() ? std::u16string() : found->second;
}

std::u16string withoutMnemonic(const std::u16string& text)
{
    std::u16string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An "&" skips itself and keeps the next character: "&User" becomes "User" and "a&&b"
        // becomes "a&b". A trailing lone "&" is dropped.
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        else if (text[i] == u'&') continue;
        plain.push_back(text[i]);
    }
    return plain;
}

}  // namespace ui
