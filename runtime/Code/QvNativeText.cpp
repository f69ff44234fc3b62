/*
 * Converts between the runtime's wide texts and UTF-8. Each direction sizes a buffer with the
 * conversion library's length query, then converts into it.
 */
#include "runtime/Code/QvNativeText.h"

#include <vector>

#include "runtime/Shared/Strings/QvTextConversion.h"

namespace QvNativeText {

std::string toUTF8(const QvChar* text)
{
    if (text == nullptr) return {};
    const int32 size = QvTextConversion::utf8LengthOfUTF16(text, true);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    QvTextConversion::utf16ToUTF8(bytes.data(), text, size, true);
    // The length counts the terminator, which the conversion writes; dropping the last byte leaves
    // only the text.
    bytes.resize(static_cast<std::size_t>(size) - 1);
    return bytes;
}

QvString fromUTF8(std::string_view bytes)
{
    // The decoder reads up to a zero byte: give it a terminated copy.
    const std::string terminated(bytes);
    // With -1 the decoder reads up to the copy's zero byte, and the size it returns includes the
    // terminating unit.
    const int32 size = QvTextConversion::utf16LengthOfUTF8(terminated.c_str(), -1, true);
    std::vector<QvChar> units(static_cast<std::size_t>(size), 0);
    QvTextConversion::utf8ToUTF16Bounded(units.data(), size, terminated.c_str(), -1, true);
    return QvString(units.data());
}

} // namespace QvNativeText
