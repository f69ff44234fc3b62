/*
 * Both functions walk a zero-terminated UTF-16 text and shift only units in A-Z or a-z by u'a' -
 * u'A' (32), so 'Q' (0x51) becomes 'q' (0x71).
 */
#include "platform/text/AsciiCase.h"

namespace platform::text {

char16_t* toLowerAscii(char16_t* text)
{
    if (text == nullptr) return nullptr;
    for (char16_t* unit = text; *unit != 0; ++unit) {
        if (*unit >= u'A' && *unit <= u'Z') *unit = static_cast<char16_t>(*unit + (u'a' - u'A'));
    }
    return text;
}

char16_t* toUpperAscii(char16_t* text)
{
    if (text == nullptr) return nullptr;
    for (char16_t* unit = text; *unit != 0; ++unit) {
        if (*unit >= u'a' && *unit <= u'z') *unit = static_cast<char16_t>(*unit - (u'a' - u'A'));
    }
    return text;
}

} // namespace platform::text
