/*
 * Parses UTF-16 integers of four widths through one template. parseNumber handles white space,
 * sign, radix and prefix detection, building a saturating magnitude. parseSigned and parseUnsigned
 * supply the limit for the sign, convert the magnitude, and set the end pointer and overflow flag.
 * Only ASCII space, digits and letters take part, so no locale can change a result.
 */
#include "platform/text/WideToInteger.h"

#include <limits>
#include <type_traits>

namespace platform::text {
namespace {

bool isCLocaleSpace(char16_t unit)
{
    // Space plus \t through \r, as isspace has them in the C locale.
    return unit == u' ' || (unit >= u'\t' && unit <= u'\r');
}

// The digit's value in radix 36, or 36 for anything that is not a digit.
unsigned digitValue(char16_t unit)
{
    if (unit >= u'0' && unit <= u'9') return unit - u'0';
    if (unit >= u'a' && unit <= u'z') return unit - u'a' + 10;
    if (unit >= u'A' && unit <= u'Z') return unit - u'A' + 10;
    // 36 is at least any valid base, so the digit loop's digit < base test ends on every
    // non-digit.
    return 36;
}

bool hasHexPrefix(const char16_t* cursor)
{
    // A hex digit must follow, so "0xg" reads as 0 with the end at x. The short-circuit stops
    // before reading past a terminator.
    return cursor[0] == u'0' && (cursor[1] == u'x' || cursor[1] == u'X') && digitValue(cursor[2]) < 16;
}

struct ParsedNumber
{
    std::uint64_t magnitude = 0;
    bool negative = false;
    bool tooLarge = false;   // the magnitude went past the limit it was given
    bool hasDigits = false;
    const char16_t* end = nullptr;
};

// Reads sign, prefix and digits; the magnitude saturates at the limit that the
// sign selects, and the rest of the digits are still consumed.
template <typename LimitForSign>
ParsedNumber parseNumber(const char16_t* text, int radix, LimitForSign limitForSign)
{
    ParsedNumber parsed;
    parsed.end = text;
    if (text == nullptr || radix < 0 || radix == 1 || radix > 36) return parsed;

    const char16_t* cursor = text;
    while (isCLocaleSpace(*cursor)) ++cursor;
    if (*cursor == u'-' || *cursor == u'+') {
        parsed.negative = *cursor == u'-';
        ++cursor;
    }
    if (radix == 0) {
        if (hasHexPrefix(cursor)) {
            radix = 16;
            cursor += 2;
        } else {
            // Radix 0 takes a leading 0 as octal: "017" is 15, and "0x" without a hex digit is
            // read as 0 in radix 8.
            radix = cursor[0] == u'0' ? 8 : 10;
        }
    } else if (radix == 16 && hasHexPrefix(cursor)) {
        cursor += 2;
    }

    const std::uint64_t limit = limitForSign(parsed.negative);
    const auto base = static_cast<std::uint64_t>(radix);
    for (unsigned digit = digitValue(*cursor); digit < base; digit = digitValue(*++cursor)) {
        parsed.hasDigits = true;
        if (parsed.tooLarge) continue;
        // This tests magnitude * base + digit <= limit without overflowing. For int32 with no
        // sign, 214748364 followed by 8 exceeds (2147483647 - 8) / 10 = 214748363, so it is too
        // large. With '-', the limit 2147483648 gives 214748364 and the value fits.
        if (parsed.magnitude > (limit - digit) / base) {
            parsed.tooLarge = true;
            parsed.magnitude = limit;
        } else {
            parsed.magnitude = parsed.magnitude * base + digit;
        }
    }
    // With no digits, end stays at text, not after any white space or sign already skipped.
    if (parsed.hasDigits) parsed.end = cursor;
    return parsed;
}

template <typename Signed>
Signed parseSigned(const char16_t* text, const char16_t** end, int radix, bool* outOfRange)
{
    using Unsigned = std::make_unsigned_t<Signed>;
    constexpr auto maximum = static_cast<std::uint64_t>(std::numeric_limits<Signed>::max());
    const ParsedNumber parsed =
        parseNumber(text, radix, [](bool negative) { return negative ? maximum + 1 : maximum; });
    if (end != nullptr) *end = parsed.end;
    if (outOfRange != nullptr) *outOfRange = parsed.tooLarge;
    if (!parsed.hasDigits) return 0;
    const auto magnitude = static_cast<Unsigned>(parsed.magnitude);
    // Two's complement negation in the unsigned type keeps the minimum exact.
    return static_cast<Signed>(parsed.negative ? static_cast<Unsigned>(Unsigned{0} - magnitude) : magnitude);
}

template <typename Unsigned>
Unsigned parseUnsigned(const char16_t* text, const char16_t** end, int radix, bool* outOfRange)
{
    constexpr auto maximum = static_cast<std::uint64_t>(std::numeric_limits<Unsigned>::max());
    const ParsedNumber parsed = parseNumber(text, radix, [](bool) { return maximum; });
    if (end != nullptr) *end = parsed.end;
    if (outOfRange != nullptr) *outOfRange = parsed.tooLarge;
    if (!parsed.hasDigits) return 0;
    // Both signs share the maximum. A too-large magnitude gives the maximum whatever its sign, and
    // a negative value is negated modulo 2^N, so "-1" gives the type's maximum.
    if (parsed.tooLarge) return std::numeric_limits<Unsigned>::max();
    const auto magnitude = static_cast<Unsigned>(parsed.magnitude);
    return parsed.negative ? static_cast<Unsigned>(Unsigned{0} - magnitude) : magnitude;
}

} // namespace

std::int32_t wideToInt32(const char16_t* text, const char16_t** end, int radix, bool* outOfRange)
{
    return parseSigned<std::int32_t>(text, end, radix, outOfRange);
}

std::uint32_t wideToUInt32(const char16_t* text, const char16_t** end, int radix, bool* outOfRange)
{
    return parseUnsigned<std::uint32_t>(text, end, radix, outOfRange);
}

std::int64_t wideToInt64(const char16_t* text, const char16_t** end, int radix, bool* outOfRange)
{
    return parseSigned<std::int64_t>(text, end, radix, outOfRange);
}

std::uint64_t wideToUInt64(const char16_t* text, const char16_t** end, int radix, bool* outOfRange)
{
    return parseUnsigned<std::uint64_t>(text, end, radix, outOfRange);
}

} // namespace platform::text
