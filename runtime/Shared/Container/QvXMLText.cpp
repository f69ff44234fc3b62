/*
 * Converts values to and from the texts of the qvxml format. One escape table serves two paths:
 * escapeOf maps a character to its entity, and unescape tries the table in order at each "&". A
 * compile-time check ties the table to kEscapedCharacterBits so that hasEscape agrees with it. One
 * overflow-checked template parses integers. Doubles are read through a classic-locale stream and
 * written with std::to_chars. A second table maps element type tags to type numbers in both
 * directions.
 */
#include "runtime/Shared/Container/QvXMLText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <string_view>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvString.h"

namespace QvXMLText {
namespace {

struct Escape
{
    QvChar character;
    std::u16string_view text;
};

constexpr Escape kEscapes[] = {
    {u'\t', u"&#9;"}, {u'\n', u"&#10;"},  {u'\r', u"&#13;"}, {u'"', u"&quot;"},
    {u'&', u"&amp;"}, {u'\'', u"&apos;"}, {u'<', u"&lt;"},   {u'>', u"&gt;"},
};

static_assert(
    [] {
        uint64 bits = 0;
        // A character at 64 or above sets every bit, so the assertion holds only when all escaped
        // characters lie below 64 and their bits are exactly kEscapedCharacterBits.
        for (const Escape& escape : kEscapes) bits |= escape.character < 64 ? uint64{1} << escape.character : ~uint64{0};
        return bits == kEscapedCharacterBits;
    }(),
    "the escaped characters' bits name the characters of the escapes");

// The writer pads exponents to this many digits, so "1e+20" from to_chars becomes "1e+020".
constexpr uint32 kMinExponentDigits = 3;

struct TypeTag
{
    std::u16string_view name;
    int32 typeNumber;
};

// In the order the reader tries them; the writer looks tags up by number.
constexpr TypeTag kTypeTags[] = {
    {u"base64", 6}, {u"boolean", 3}, {u"string", 5}, {u"struct", 0},
    {u"double", 4}, {u"int", 1},     {u"long", 2},   {u"qvresult", 7},
};

// Digits after the optional "+" and "-", accumulated as a magnitude that may reach
// the limit of the type's negative range.
template <typename Integer>
bool parseInteger(const QvChar* text, uint32 length, Integer& value)
{
    using Magnitude = std::make_unsigned_t<Integer>;
    if (text == nullptr) return false;
    const QvChar* cursor = text;
    const QvChar* const end = text + length;
    if (cursor < end && *cursor == u'+') ++cursor;
    bool negative = false;
    if (cursor < end && *cursor == u'-') {
        negative = true;
        ++cursor;
    }
    // An empty text, or one of signs only such as "+" or "+-", has no digits and is refused.
    if (cursor == end) return false;

    // For int32 the limit is 2147483647, or 2147483648 after a minus, because the negative range
    // reaches one further.
    const Magnitude limit = static_cast<Magnitude>(std::numeric_limits<Integer>::max()) + (negative ? 1U : 0U);
    Magnitude magnitude = 0;
    for (; cursor < end; ++cursor) {
        if (*cursor < u'0' || *cursor > u'9') return false;
        const Magnitude digit = static_cast<Magnitude>(*cursor - u'0');
        // This checks before multiplying whether the next digit would pass the limit. With
        // magnitude 214748364 and digit 8, a positive int32 gets (2147483647 - 8) / 10 =
        // 214748363, so "2147483648" fails. After a minus, (2147483648 - 8) / 10 = 214748364 lets
        // it through.
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    // Two's complement of the magnitude: exact for the most negative value too.
    value = static_cast<Integer>(negative ? Magnitude(0) - magnitude : magnitude);
    return true;
}

void logAtLocation(const QvChar* format, const char* file, int32 line, const char* function)
{
    const QvString location = QvDebug::locationText(file, line, function);
    // Logged at level 3, with the location text as the argument for the format's %s.
    QvDebug::logMessage(3, nullptr, nullptr, format, location.getText());
}

} // namespace

const QvChar* escapeOf(QvChar character)
{
    for (const Escape& escape : kEscapes) {
        if (escape.character == character) return escape.text.data();
    }
    return nullptr;
}

QvResult unescape(const QvChar* text, uint32 length, QvString& out)
{
    if (text == nullptr) {
        logAtLocation(u"NULL pointer passed to %s", QV_LOCATION);
        return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    }
    // Every character up to the terminator is written below.
    QvChar* buffer = out.getBufferForOverwrite(length + 1);
    // Decoding never lengthens the text, so length units plus the terminator are enough. A smaller
    // capacity means the string could not grow.
    if (out.getCapacity() < length + 1) {
        logAtLocation(u"Allocation failure at %s", QV_LOCATION);
        return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    }

    uint32 written = 0;
    // Stops at length or at the first zero unit, whichever comes first.
    for (uint32 index = 0; index < length && text[index] != 0;) {
        if (text[index] == u'&') {
            const std::u16string_view rest(text + index, length - index);
            const Escape* decoded = nullptr;
            for (const Escape& escape : kEscapes) {
                // Entities are matched exactly, case included. An "&" that starts none of the
                // eight, as in "&nbsp;", falls through and is copied as an ordinary character.
                if (rest.substr(0, escape.text.size()) == escape.text) {
                    decoded = &escape;
                    break;
                }
            }
            if (decoded != nullptr) {
                buffer[written++] = decoded->character;
                index += static_cast<uint32>(decoded->text.size());
                continue;
            }
        }
        buffer[written++] = text[index++];
    }
    buffer[written] = 0;
    out.setLength(static_cast<int32>(written));
    return QvResult(QvError::eNoError);
}

bool parseInt32(const QvChar* text, uint32 length, int32& value)
{
    return parseInteger(text, length, value);
}

bool parseInt64(const QvChar* text, uint32 length, int64& value)
{
    return parseInteger(text, length, value);
}

bool parseDouble(const QvChar* text, uint32 length, bool wholeText, double& value)
{
    if (text == nullptr) return false;
    std::string narrow;
    narrow.reserve(length);
    for (uint32 index = 0; index < length; ++index) {
        // No character outside ASCII can be part of a number or the white space
        // before it.
        if (text[index] == 0 || text[index] > 0x7F) return false;
        narrow.push_back(static_cast<char>(text[index]));
    }
    std::istringstream stream(narrow);
    // The classic locale keeps "." as the decimal point whatever the process locale.
    stream.imbue(std::locale::classic());
    double parsed = 0.0;
    stream >> parsed;
    if (stream.fail() || !std::isfinite(parsed)) return false;
    // With wholeText, "1.5x" or "1.5 " fails here because the stream stops before the trailing
    // characters.
    if (wholeText && stream.peek() != std::istringstream::traits_type::eof()) return false;
    value = parsed;
    return true;
}

uint32 formatDouble(double value, QvChar* out)
{
    // The output is an empty text whenever 0 is returned.
    out[0] = 0;
    if (!std::isfinite(value)) return 0;
    // to_chars with a precision is the C locale's "%.17g", whatever the process locale.
    char digits[kDoubleTextSize];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 17);
    if (error != std::errc()) return 0;

    uint32 length = 0;
    const char* cursor = digits;
    for (; cursor < end && *cursor != 'e'; ++cursor) out[length++] = static_cast<QvChar>(*cursor);
    // Only texts in scientific form carry an 'e'; a text such as "0.10000000000000001" gets no
    // padding.
    if (cursor < end) {
        // "e", the sign, then the exponent padded to three digits.
        out[length++] = static_cast<QvChar>(*cursor++);
        out[length++] = static_cast<QvChar>(*cursor++);
        const uint32 exponentDigits = static_cast<uint32>(end - cursor);
        // A two-digit exponent gets one '0' in front, and a three-digit one gets none.
        for (uint32 pad = exponentDigits; pad < kMinExponentDigits; ++pad) out[length++] = u'0';
        for (; cursor < end; ++cursor) out[length++] = static_cast<QvChar>(*cursor);
    }
    out[length] = 0;
    return length;
}

int32 typeNumberOf(const QvChar* text, uint32 length)
{
    if (text == nullptr || length == 0) return -1;
    const std::u16string_view candidate(text, length);
    for (const TypeTag& tag : kTypeTags) {
        // Only tags with the same first letter are tried, in table order, and the text must be a
        // leading part of the tag. So "st" gives "string" 5, while "stru" fails against "stri" and
        // reaches "struct" 0. A text longer than every matching tag gives -1.
        if (tag.name[0] != candidate[0]) continue;
        if (candidate.size() <= tag.name.size() && tag.name.substr(0, candidate.size()) == candidate)
            return tag.typeNumber;
    }
    return -1;
}

const QvChar* typeTagOf(int32 typeNumber)
{
    for (const TypeTag& tag : kTypeTags) {
        if (tag.typeNumber == typeNumber) return tag.name.data();
    }
    // A number without a tag is written as "struct".
    return u"struct";
}

} // namespace QvXMLText
