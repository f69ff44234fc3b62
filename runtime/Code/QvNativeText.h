#pragma once
// Texts crossing to the platform layer, whose paths and names are UTF-8.

#include <string>
#include <string_view>

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace QvNativeText {

// UTF-8 of a wide text (unpaired surrogates become U+FFFD); null gives "".
std::string toUTF8(const QvChar* text);
// The wide text of UTF-8 bytes (malformed forms become U+FFFD).
QvString fromUTF8(std::string_view bytes);

} // namespace QvNativeText
