/*
 * Decodes bytes to UTF-16 by taking the valid UTF-8 sequence at each position and escaping each
 * byte that starts none as a lone surrogate. Encoding back reverses both steps. Valid UTF-8 never
 * decodes to a surrogate, so escapes cannot collide with real text, and any byte string survives a
 * round trip.
 */
#include "platform/text/NativeText.h"

#include <cstdint>

#include "platform/text/Utf8Encoding.h"

namespace platform::text {

namespace {

// Only bytes 0x80..0xFF are ever escaped, because every byte below 0x80 is valid on its own; 0xFF
// becomes U+DCFF.
constexpr char32_t kEscapeBase = 0xDC00;  // + the byte (0x80..0xFF)

void appendUtf16(std::u16string& text, char32_t codePoint)
{
    if (codePoint < 0x10000) {
        text.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    codePoint -= 0x10000;
    text.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
    text.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

// Length of the valid UTF-8 sequence at the start of bytes, 0 when there is
// none (overlong forms, surrogates and code points past U+10FFFF are invalid).
std::size_t validSequenceLength(std::string_view bytes, char32_t& codePoint)
{
    // Callers pass at least one byte, since byteAt(0) is read before any size check.
    auto byteAt = [&](std::size_t index) { return static_cast<std::uint8_t>(bytes[index]); };
    std::uint8_t lead = byteAt(0);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() < length) {
        return 0;
    }
    for (std::size_t index = 1; index < length; ++index) {
        if ((byteAt(index) & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byteAt(index) & 0x3F);
    }
    // E0 80 80 decodes to 0, which is below the three-byte minimum 0x800, so it is invalid.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

void appendUtf8(std::string& bytes, char32_t codePoint)
{
    std::uint8_t encoded[4];
    bytes.append(reinterpret_cast<const char*>(encoded), encodeUtf8(codePoint, encoded));
}

}  // namespace

std::u16string fromNativeText(std::string_view bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t codePoint = 0;
        std::size_t length = validSequenceLength(bytes, codePoint);
        if (length == 0) {
            // Only one byte is escaped, so decoding resumes at the next byte; a truncated E2 82 at
            // the end yields two escapes.
            codePoint = kEscapeBase + static_cast<std::uint8_t>(bytes[0]);
            length = 1;
        }
        appendUtf16(text, codePoint);
        bytes.remove_prefix(length);
    }
    return text;
}

bool toNativeText(std::u16string_view text, std::string& bytes)
{
    bytes.clear();
    bytes.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        char32_t unit = text[index];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (index + 1 < text.size() && text[index + 1] >= 0xDC00 && text[index + 1] <= 0xDFFF) {
                char32_t low = text[++index];
                appendUtf8(bytes, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                continue;
            }
            return false;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // U+DC00..U+DC7F would stand for bytes below 0x80, which decoding never escapes, so
            // they fail like any other lone surrogate.
            if (unit < kEscapeBase + 0x80 || unit > kEscapeBase + 0xFF) {
                return false;
            }
            bytes.push_back(static_cast<char>(unit - kEscapeBase));
            continue;
        }
        appendUtf8(bytes, unit);
    }
    return true;
}

}  // namespace platform::text
