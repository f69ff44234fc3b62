// Integer and pointer conversions of the printf engine.

#include <array>
#include <bit>
#include <cstdint>

#include "runtime/Shared/Strings/QvPrintfConversions.h"

namespace QvPrintfEngine {
namespace {

struct IntegerParts
{
    char sign = 0;                 // '-', '+', ' ' or none
    const char* prefix = "";       // "0x" / "0X" of the "#" flag
    char digits[64];               // least significant first
    std::size_t digitCount = 0;
    std::size_t precisionZeros = 0;
};

template <typename CharT>
void writeInteger(OutputSink<CharT>& sink, const FormatSpec& spec, const IntegerParts& parts)
{
    const std::size_t prefixLength = parts.prefix[0] == 0 ? 0 : 2;
    const std::size_t contentLength =
        (parts.sign ? 1 : 0) + prefixLength + parts.precisionZeros + parts.digitCount;
    const std::size_t padding = spec.padding(contentLength);
    // A given precision overrides the "0" flag, as in every C run-time.
    const bool zeroFill = spec.padsWithZeros() && spec.precision < 0;

    if (!spec.leftAlign && !zeroFill) sink.fill(' ', padding);
    if (parts.sign) sink.put(static_cast<CharT>(parts.sign));
    sink.putAscii(parts.prefix, prefixLength);
    sink.fill('0', parts.precisionZeros + (zeroFill ? padding : 0));
    for (std::size_t index = parts.digitCount; index > 0; --index) {
        sink.put(static_cast<CharT>(parts.digits[index - 1]));
    }
    if (spec.leftAlign) sink.fill(' ', padding);
}

// A constant radix lets the compiler divide by multiplying.
template <unsigned Radix>
void appendDigits(IntegerParts& parts, uint64 magnitude, const char* digitSet)
{
    while (magnitude != 0) {
        parts.digits[parts.digitCount++] = digitSet[magnitude % Radix];
        magnitude /= Radix;
    }
}

void makeDigits(IntegerParts& parts, const FormatSpec& spec, uint64 magnitude, unsigned radix, bool upperCase)
{
    const char* digitSet = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    if (radix == 10) appendDigits<10>(parts, magnitude, digitSet);
    else if (radix == 16) appendDigits<16>(parts, magnitude, digitSet);
    else appendDigits<8>(parts, magnitude, digitSet);
    // Zero has one digit, except with precision 0, where it has none.
    if (parts.digitCount == 0 && spec.precision != 0) parts.digits[parts.digitCount++] = '0';
    const auto precision = static_cast<std::size_t>(spec.precision < 0 ? 1 : spec.precision);
    if (precision > parts.digitCount) parts.precisionZeros = precision - parts.digitCount;
}

} // namespace

template <typename CharT>
void emitInteger(OutputSink<CharT>& sink, const FormatSpec& spec, PrintfArguments& arguments)
{
    IntegerParts parts;
    const char conversion = spec.conversion;
    if (conversion == 'd' || conversion == 'i') {
        const int64 value = arguments.nextSigned(spec.size);
        makeDigits(parts, spec, magnitudeOf(value), 10, false);
        parts.sign = value < 0 ? '-' : spec.forceSign ? '+' : spec.spaceSign ? ' ' : 0;
        writeInteger(sink, spec, parts);
        return;
    }

    const uint64 value = arguments.nextUnsigned(spec.size);
    const unsigned radix = conversion == 'u' ? 10 : conversion == 'o' ? 8 : 16;
    makeDigits(parts, spec, value, radix, conversion == 'X');
    if (spec.alternate && value != 0 && radix == 16) parts.prefix = conversion == 'X' ? "0X" : "0x";
    // "#" with octal makes the first digit a zero.
    if (spec.alternate && radix == 8 && parts.precisionZeros == 0 &&
        (parts.digitCount == 0 || parts.digits[parts.digitCount - 1] != '0')) {
        parts.precisionZeros = 1;
    }
    writeInteger(sink, spec, parts);
}

namespace {

// "00" to "99": one division by a constant per two digits.
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int value = 0; value < 100; ++value) {
        pairs[static_cast<std::size_t>(2 * value)] = static_cast<char>('0' + value / 10);
        pairs[static_cast<std::size_t>(2 * value + 1)] = static_cast<char>('0' + value % 10);
    }
    return pairs;
}();

// Writes the two digits of a value below 100 so that they end at `end`.
template <typename Unit>
Unit* writePairBefore(Unit* end, uint32 value)
{
    end -= 2;
    end[0] = static_cast<Unit>(kDigitPairs[std::size_t{value} * 2]);
    end[1] = static_cast<Unit>(kDigitPairs[std::size_t{value} * 2 + 1]);
    return end;
}

// Writes the decimal digits of magnitude so that they end at `end`; answers where
// they start.
template <typename Unit>
Unit* writeDecimalBefore(Unit* end, uint32 magnitude)
{
    while (magnitude >= 100) {
        end = writePairBefore(end, magnitude % 100);
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        end = writePairBefore(end, magnitude);
    } else {
        *--end = static_cast<Unit>('0' + magnitude);
    }
    return end;
}

// As above for any 64-bit number: its low eight digits in 32-bit arithmetic, the
// rest again.
template <typename Unit>
Unit* writeDecimalBefore(Unit* end, uint64 magnitude)
{
    if (magnitude <= UINT32_MAX) return writeDecimalBefore(end, static_cast<uint32>(magnitude));
    auto low = static_cast<uint32>(magnitude % 100000000);
    for (int pairs = 0; pairs < 4; ++pairs) {
        end = writePairBefore(end, low % 100);
        low /= 100;
    }
    return writeDecimalBefore(end, magnitude / 100000000);
}

// The count of decimal digits (1 for zero): the bit width gives it to within one.
std::size_t decimalDigitCount(uint64 magnitude)
{
    static constexpr auto kPowersOfTen = [] {
        std::array<uint64, 20> powers{};
        uint64 power = 1;
        for (uint64& entry : powers) {
            entry = power;
            power *= 10;
        }
        return powers;
    }();
    // Zero counts as one; no other number changes its count by the low bit.
    const uint64 nonZero = magnitude | 1;
    const auto estimate = static_cast<std::size_t>(std::bit_width(nonZero) * 1233 >> 12);
    return estimate - (nonZero < kPowersOfTen[estimate] ? 1 : 0) + 1;
}

} // namespace

template <typename CharT>
void emitPlainDecimal(OutputSink<CharT>& sink, bool negative, uint64 magnitude)
{
    if (negative) sink.put('-');
    // Straight into the output when the whole number fits there.
    const std::size_t digitCount = decimalDigitCount(magnitude);
    if (CharT* const room = sink.roomFor(digitCount)) {
        writeDecimalBefore(room + digitCount, magnitude);
        sink.advance(digitCount);
        return;
    }
    char digits[20];
    char* const end = digits + sizeof digits;
    char* const first = writeDecimalBefore(end, magnitude);
    sink.putAscii(first, static_cast<std::size_t>(end - first));
}

template <typename CharT>
void emitPointer(OutputSink<CharT>& sink, const FormatSpec& spec, PrintfArguments& arguments)
{
    const auto address = reinterpret_cast<std::uintptr_t>(arguments.nextPointer());
    // Upper-case hex over the full pointer width, with no prefix or sign.
    FormatSpec pointerSpec;
    pointerSpec.leftAlign = spec.leftAlign;
    pointerSpec.width = spec.width;
    pointerSpec.precision = static_cast<int32>(2 * sizeof(void*));
    IntegerParts parts;
    makeDigits(parts, pointerSpec, address, 16, true);
    writeInteger(sink, pointerSpec, parts);
}

template void emitInteger<char16_t>(OutputSink<char16_t>&, const FormatSpec&, PrintfArguments&);
template void emitInteger<char>(OutputSink<char>&, const FormatSpec&, PrintfArguments&);
template void emitPlainDecimal<char16_t>(OutputSink<char16_t>&, bool, uint64);
template void emitPlainDecimal<char>(OutputSink<char>&, bool, uint64);
template void emitPointer<char16_t>(OutputSink<char16_t>&, const FormatSpec&, PrintfArguments&);
template void emitPointer<char>(OutputSink<char>&, const FormatSpec&, PrintfArguments&);

} // namespace QvPrintfEngine
