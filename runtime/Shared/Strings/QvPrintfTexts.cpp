// Text and character conversions of the printf engine ("%s", "%S", "%c", "%C"
// and their size prefixes), converting between UTF-8 and UTF-16 where the
// argument's width differs from the engine's.

#include <cstdint>
#include <type_traits>

#include "runtime/Shared/Strings/QvPrintfConversions.h"
#include "runtime/Shared/Strings/QvTextConversion.h"

namespace QvPrintfEngine {
namespace {

using QvTextConversion::kReplacementCharacter;

// Writes the UTF-16 form of a code point (1 or 2 units); returns the unit count.
std::size_t encodeUtf16(char32_t codePoint, char16_t* units)
{
    if (codePoint < 0x10000) {
        units[0] = static_cast<char16_t>(codePoint);
        return 1;
    }
    codePoint -= 0x10000;
    units[0] = static_cast<char16_t>(0xD800 + (codePoint >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    return 2;
}

// Reads one character of a zero-terminated UTF-16 text (a surrogate pair is one;
// an unpaired surrogate gives U+FFFD) and moves past it.
char32_t decodeUtf16Character(const char16_t*& cursor)
{
    const char16_t unit = *cursor++;
    if (unit < 0xD800 || unit > 0xDFFF) return unit;
    if (unit <= 0xDBFF && *cursor >= 0xDC00 && *cursor <= 0xDFFF) {
        const char16_t low = *cursor++;
        return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
    }
    return kReplacementCharacter;
}

// "h" asks for an 8-bit argument and "l"/"w" for a wide one; without them the
// lower-case conversion takes the engine's own width and the upper-case one the other.
template <typename CharT>
bool argumentIsWide(const FormatSpec& spec)
{
    switch (spec.size) {
    case SizePrefix::h:
    case SizePrefix::hh: return false;
    case SizePrefix::l:
    case SizePrefix::ll:
    case SizePrefix::w: return true;
    default: break;
    }
    const bool upperCase = spec.conversion == 'S' || spec.conversion == 'C';
    return std::is_same_v<CharT, char16_t> != upperCase;
}

template <typename CharT>
void writePadded(OutputSink<CharT>& sink, const FormatSpec& spec, std::size_t contentLength,
                 auto writeContent)
{
    const std::size_t padding = spec.padding(contentLength);
    if (!spec.leftAlign) sink.fill(spec.padsWithZeros() ? '0' : ' ', padding);
    writeContent();
    if (spec.leftAlign) sink.fill(' ', padding);
}

template <typename CharT>
std::size_t boundedLength(const CharT* text, std::size_t limit)
{
    std::size_t length = 0;
    while (length < limit && text[length] != 0) ++length;
    return length;
}

// Calls consume(units, count) for each whole character of the text converted to
// TargetChar, stopping at the terminator or before the character that would
// pass `limit` output units.
template <typename TargetChar, typename SourceChar, typename Consume>
void forEachConvertedCharacter(const SourceChar* text, std::size_t limit, Consume consume)
{
    std::size_t produced = 0;
    if constexpr (std::is_same_v<TargetChar, char16_t>) {
        const char* cursor = text;
        while (*cursor != 0) {
            // No byte limit: a form ends at the first byte that cannot continue it,
            // the terminator included.
            int32 consumed = 0;
            char16_t units[2];
            const std::size_t count = encodeUtf16(QvTextConversion::decodeUTF8Character(cursor, -1, &consumed), units);
            cursor += consumed;
            if (count > limit - produced) return;
            produced += count;
            consume(units, count);
        }
    } else {
        const char16_t* cursor = text;
        while (*cursor != 0) {
            char bytes[4];
            const auto count =
                static_cast<std::size_t>(QvTextConversion::encodeUTF8Character(decodeUtf16Character(cursor), bytes));
            if (count > limit - produced) return;
            produced += count;
            consume(bytes, count);
        }
    }
}

template <typename CharT, typename SourceChar>
void writeText(OutputSink<CharT>& sink, const FormatSpec& spec, const SourceChar* text)
{
    const std::size_t limit = spec.precision < 0 ? SIZE_MAX : static_cast<std::size_t>(spec.precision);
    if constexpr (std::is_same_v<CharT, SourceChar>) {
        const std::size_t length = boundedLength(text, limit);
        writePadded(sink, spec, length, [&] { sink.putUnits(text, length); });
    } else {
        std::size_t length = 0;
        forEachConvertedCharacter<CharT>(text, limit, [&](const CharT*, std::size_t count) { length += count; });
        writePadded(sink, spec, length, [&] {
            forEachConvertedCharacter<CharT>(text, limit,
                                             [&](const CharT* units, std::size_t count) { sink.putUnits(units, count); });
        });
    }
}

} // namespace

template <typename CharT>
void emitText(OutputSink<CharT>& sink, const FormatSpec& spec, PrintfArguments& arguments)
{
    if (argumentIsWide<CharT>(spec)) {
        const char16_t* text = arguments.nextPointerTo<char16_t>();
        writeText(sink, spec, text != nullptr ? text : u"(null)");
    } else {
        const char* text = arguments.nextPointerTo<char>();
        writeText(sink, spec, text != nullptr ? text : "(null)");
    }
}

template <typename CharT>
void emitCharacter(OutputSink<CharT>& sink, const FormatSpec& spec, PrintfArguments& arguments)
{
    const int value = arguments.nextInt();
    const bool wide = argumentIsWide<CharT>(spec);
    CharT units[4];
    std::size_t count = 1;
    if constexpr (std::is_same_v<CharT, char16_t>) {
        const auto byte = static_cast<unsigned char>(value);
        // A lone byte is a whole UTF-8 character only below 0x80.
        units[0] = wide ? static_cast<char16_t>(value)
                        : byte < 0x80 ? char16_t{byte} : static_cast<char16_t>(kReplacementCharacter);
    } else if (wide) {
        count = static_cast<std::size_t>(QvTextConversion::encodeUTF8Character(static_cast<char16_t>(value), units));
    } else {
        units[0] = static_cast<char>(value);
    }
    if (units[0] == 0) sink.noteZeroUnit();
    writePadded(sink, spec, count, [&] { sink.putUnits(units, count); });
}

template void emitText<char16_t>(OutputSink<char16_t>&, const FormatSpec&, PrintfArguments&);
template void emitText<char>(OutputSink<char>&, const FormatSpec&, PrintfArguments&);
template void emitCharacter<char16_t>(OutputSink<char16_t>&, const FormatSpec&, PrintfArguments&);
template void emitCharacter<char>(OutputSink<char>&, const FormatSpec&, PrintfArguments&);

} // namespace QvPrintfEngine
