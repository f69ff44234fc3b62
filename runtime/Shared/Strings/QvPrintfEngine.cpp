/*
 * Walks a format string once. It copies literal runs to the sink and turns each "%" directive into
 * output from the next arguments. Plain "%d", "%u", "%s", "%I64d" and "%I64u" take a fast path.
 * Every other directive is parsed into a FormatSpec, has its "*" width and precision read, and is
 * then handed to the conversion family. The sink counts the whole output even past capacity, and
 * that count is what formatWithOutcome returns.
 */
#include "runtime/Shared/Strings/QvPrintfEngine.h"

#include <climits>

#include "runtime/Shared/Strings/QvPrintfArguments.h"
#include "runtime/Shared/Strings/QvPrintfConversions.h"
#include "runtime/Shared/Strings/QvPrintfOutput.h"

namespace QvPrintfEngine {
namespace {

bool isDigit(char32_t unit) { return unit >= '0' && unit <= '9'; }

// Reads a decimal number, saturating rather than overflowing on absurd widths.
template <typename CharT>
int32 readDecimal(const CharT*& cursor)
{
    int32 value = 0;
    for (; isDigit(*cursor); ++cursor) {
        const int32 digit = static_cast<int32>(*cursor - '0');
        // The check runs before the multiply. At 214748364 with digit 8, (2147483647 - 8) / 10 is
        // 214748363, which is smaller, so the value saturates to INT32_MAX.
        value = value > (INT32_MAX - digit) / 10 ? INT32_MAX : value * 10 + digit;
    }
    return value;
}

template <typename CharT>
SizePrefix readSizePrefix(const CharT*& cursor)
{
    switch (*cursor) {
    case 'h':
        if (*++cursor != 'h') return SizePrefix::h;
        ++cursor;
        return SizePrefix::hh;
    case 'l':
        if (*++cursor != 'l') return SizePrefix::l;
        ++cursor;
        return SizePrefix::ll;
    case 'L': ++cursor; return SizePrefix::L;
    case 'w': ++cursor; return SizePrefix::w;
    case 'z': ++cursor; return SizePrefix::z;
    case 'j': ++cursor; return SizePrefix::j;
    case 't': ++cursor; return SizePrefix::t;
    case 'I':
        ++cursor;
        // A bare "I" is pointer-sized; "I32" and "I64" consume their two digits as well.
        if (cursor[0] == '3' && cursor[1] == '2') {
            cursor += 2;
            return SizePrefix::I32;
        }
        if (cursor[0] == '6' && cursor[1] == '4') {
            cursor += 2;
            return SizePrefix::I64;
        }
        return SizePrefix::I;
    default: return SizePrefix::none;
    }
}

// Parses the directive that starts after a "%"; returns the position after its
// conversion character (or at the terminator when the format ends inside it).
template <typename CharT>
const CharT* parseDirective(const CharT* cursor, FormatSpec& spec)
{
    // Flags may repeat and come in any order; each one only sets its bit.
    for (;; ++cursor) {
        if (*cursor == '-') spec.leftAlign = true;
        else if (*cursor == '+') spec.forceSign = true;
        else if (*cursor == ' ') spec.spaceSign = true;
        else if (*cursor == '#') spec.alternate = true;
        else if (*cursor == '0') spec.zeroPad = true;
        else break;
    }
    if (*cursor == '*') {
        spec.widthFromArgument = true;
        ++cursor;
    } else {
        spec.width = readDecimal(cursor);
    }
    if (*cursor == '.') {
        ++cursor;
        if (*cursor == '*') {
            spec.precisionFromArgument = true;
            ++cursor;
        } else {
            spec.precision = readDecimal(cursor);
        }
    }
    spec.size = readSizePrefix(cursor);
    // The spec's conversion is left as it was, and the caller decides how a cut directive is
    // written.
    if (*cursor == 0) return cursor;
    // A unit beyond ASCII becomes '?', which no conversion accepts, so the directive is copied out
    // as text.
    spec.conversion = *cursor < 0x80 ? static_cast<char>(*cursor) : '?';
    return cursor + 1;
}

bool isKnownConversion(char conversion)
{
    switch (conversion) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
    case 'c': case 'C': case 's': case 'S':
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
    case 'p': case 'n': case '%':
        return true;
    default:
        return false;
    }
}

void readStarArguments(FormatSpec& spec, PrintfArguments& arguments)
{
    if (spec.widthFromArgument) {
        const int width = arguments.nextInt();
        if (width < 0) {
            spec.leftAlign = true;
            // -INT_MIN does not fit in an int, so that one case saturates instead of negating.
            spec.width = width == INT_MIN ? INT32_MAX : -width;
        } else {
            spec.width = width;
        }
    }
    if (spec.precisionFromArgument) {
        const int precision = arguments.nextInt();
        // Width is read before precision, matching the order of the two "*" in the directive.
        spec.precision = precision < 0 ? -1 : precision;
    }
}

// Writes the directives most formats use ("%d", "%u", "%s", "%I64d", "%I64u", with
// nothing between "%" and the conversion) without building a FormatSpec; the output is
// what the general path writes for them. Answers the position after the directive,
// or null (nothing read or written) for any other directive.
template <typename CharT>
const CharT* emitPlainDirective(OutputSink<CharT>& sink, const CharT* cursor, PrintfArguments& arguments)
{
    // The cursor is just past the "%". Each case reads its argument only after it has matched, so
    // a null answer leaves the argument list untouched for the general path.
    switch (cursor[0]) {
    case 'd': {
        const int64 value = arguments.nextSigned(SizePrefix::none);
        emitPlainDecimal(sink, value < 0, magnitudeOf(value));
        return cursor + 1;
    }
    case 'u':
        emitPlainDecimal(sink, false, arguments.nextUnsigned(SizePrefix::none));
        return cursor + 1;
    case 's': {
        // The engine's own width; null prints "(null)".
        const CharT* text = arguments.nextPointerTo<CharT>();
        if (text == nullptr) {
            sink.putAscii("(null)", 6);
        } else {
            sink.putUntil(text, 0);
        }
        return cursor + 1;
    }
    case 'I':
        // "%I64x" or "%I32d" fall through to the general path.
        if (cursor[1] != '6' || cursor[2] != '4') return nullptr;
        if (cursor[3] == 'u') {
            emitPlainDecimal(sink, false, arguments.nextUnsigned(SizePrefix::I64));
            return cursor + 4;
        }
        if (cursor[3] == 'd') {
            const int64 value = arguments.nextSigned(SizePrefix::I64);
            emitPlainDecimal(sink, value < 0, magnitudeOf(value));
            return cursor + 4;
        }
        return nullptr;
    default:
        return nullptr;
    }
}

template <typename CharT>
void emitConversion(OutputSink<CharT>& sink, const FormatSpec& spec, PrintfArguments& arguments)
{
    switch (spec.conversion) {
    case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
        emitInteger(sink, spec, arguments);
        break;
    case 'p':
        emitPointer(sink, spec, arguments);
        break;
    case 'c': case 'C':
        emitCharacter(sink, spec, arguments);
        break;
    case 's': case 'S':
        emitText(sink, spec, arguments);
        break;
    case 'n':
        // Writing a count through a caller's pointer is how format strings get
        // exploited; the pointer is consumed so later arguments stay in place.
        arguments.nextPointer();
        break;
    case '%':
        sink.put('%');
        break;
    default:
        // Only the real conversions reach here, because unknown ones are filtered before
        // emitConversion.
        emitReal(sink, spec, arguments);
        break;
    }
}

} // namespace

template <typename CharT>
Outcome formatWithOutcome(CharT* buffer, std::size_t capacity, const CharT* format, va_list args)
{
    OutputSink<CharT> sink(buffer, capacity);
    // A null format produces no output and an outcome with its default values.
    if (format == nullptr) return {};
    PrintfArguments arguments(args);

    const CharT* cursor = format;
    while (*cursor != 0) {
        if (*cursor != '%') {
            cursor = sink.putUntil(cursor, '%');
            continue;
        }
        if (const CharT* next = emitPlainDirective(sink, cursor + 1, arguments)) {
            cursor = next;
            continue;
        }
        const CharT* directiveStart = cursor;
        FormatSpec spec;
        cursor = parseDirective(cursor + 1, spec);
        // An unknown directive, such as "%5y", is written out unchanged and consumes no argument.
        if (!isKnownConversion(spec.conversion)) {
            sink.putUnits(directiveStart, static_cast<std::size_t>(cursor - directiveStart));
            continue;
        }
        readStarArguments(spec, arguments);
        emitConversion(sink, spec, arguments);
    }
    // The length is the whole output's length, which may exceed capacity; the growing formatter
    // uses it to size the next attempt.
    return {sink.length(), sink.zeroUnitWritten()};
}

template <typename CharT>
std::size_t format(CharT* buffer, std::size_t capacity, const CharT* format, va_list args)
{
    return formatWithOutcome(buffer, capacity, format, args).length;
}

// The templates are defined in this file, so only these two character types can be linked.
template std::size_t format<char16_t>(char16_t*, std::size_t, const char16_t*, va_list);
template std::size_t format<char>(char*, std::size_t, const char*, va_list);
template Outcome formatWithOutcome<char16_t>(char16_t*, std::size_t, const char16_t*, va_list);
template Outcome formatWithOutcome<char>(char*, std::size_t, const char*, va_list);

} // namespace QvPrintfEngine
