// Floating-point conversions of the printf engine. The digits come from the C
// library's snprintf; the result is then reshaped to the Windows run-time's
// form (at least three exponent digits, 13 hex digits by default for "%a")
// and padded here, so that width and zero padding see the final text.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "runtime/Shared/Strings/QvPrintfConversions.h"

namespace QvPrintfEngine {
namespace {

// Past this many digits the exact expansion of any double or long double has
// ended, so larger precisions only add zeros: they are written without asking
// the C library for (and allocating) them.
constexpr int32 kMaxComputedPrecision = 20000;
constexpr int32 kDefaultPrecision = 6;
constexpr int32 kDefaultHexPrecision = 13;
constexpr std::size_t kMinExponentDigits = 3;

// The C library's text of the value, in `local` when it fits, else in `heap`.
template <typename Real>
const char* formatDigits(const FormatSpec& spec, int32 precision, Real value, char* local, std::size_t localSize,
                         std::string& heap)
{
    char narrowFormat[16];
    char* out = narrowFormat;
    *out++ = '%';
    if (spec.forceSign) *out++ = '+';
    if (spec.spaceSign) *out++ = ' ';
    if (spec.alternate) *out++ = '#';
    *out++ = '.';
    *out++ = '*';
    if constexpr (std::is_same_v<Real, long double>) *out++ = 'L';
    *out++ = spec.conversion;
    *out = 0;

    const int length = std::snprintf(local, localSize, narrowFormat, precision, value);
    if (length < 0) {
        local[0] = 0;
        return local;
    }
    if (static_cast<std::size_t>(length) < localSize) return local;
    heap.resize(static_cast<std::size_t>(length) + 1);
    std::snprintf(heap.data(), heap.size(), narrowFormat, precision, value);
    return heap.data();
}

template <typename CharT, typename Real>
void writeReal(OutputSink<CharT>& sink, const FormatSpec& spec, Real value)
{
    const char conversion = spec.conversion;
    const bool hexadecimal = conversion == 'a' || conversion == 'A';
    const bool general = conversion == 'g' || conversion == 'G';
    const bool finite = std::isfinite(value);
    const int32 requested =
        spec.precision >= 0 ? spec.precision : hexadecimal ? kDefaultHexPrecision : kDefaultPrecision;
    const int32 precision = std::min(requested, kMaxComputedPrecision);

    char local[512];
    std::string heap;
    const char* text = formatDigits(spec, precision, value, local, sizeof local, heap);
    const std::size_t textLength = std::strlen(text);

    // sign | "0x" | mantissa | [extra zeros] | exponent marker and sign | [zeros] | exponent digits
    std::size_t position = 0;
    const char sign = (text[0] == '-' || text[0] == '+' || text[0] == ' ') ? text[position++] : 0;
    std::size_t prefixLength = 0;
    if (hexadecimal && finite && text[position] == '0' && (text[position + 1] == 'x' || text[position + 1] == 'X')) {
        prefixLength = 2;
    }
    const char* prefix = text + position;
    position += prefixLength;

    const char* body = text + position;
    const std::size_t bodyLength = textLength - position;
    std::size_t mantissaLength = bodyLength;
    std::size_t exponentZeros = 0;
    if (finite && conversion != 'f' && conversion != 'F') {
        const char* marker = std::strpbrk(body, hexadecimal ? "pP" : "eE");
        if (marker != nullptr) {
            mantissaLength = static_cast<std::size_t>(marker - body);
            const std::size_t exponentDigits = bodyLength - mantissaLength - 2;  // after marker and sign
            if (!hexadecimal && exponentDigits < kMinExponentDigits) {
                exponentZeros = kMinExponentDigits - exponentDigits;
            }
        }
    }
    // "%g" drops trailing zeros unless "#" keeps them.
    const std::size_t extraZeros =
        finite && requested > precision && (!general || spec.alternate) ? static_cast<std::size_t>(requested - precision)
                                                                       : 0;
    const std::size_t exponentLength = bodyLength - mantissaLength;
    const std::size_t contentLength =
        (sign ? 1 : 0) + prefixLength + mantissaLength + extraZeros + exponentLength + exponentZeros;
    const std::size_t padding = spec.padding(contentLength);
    const bool zeroFill = spec.padsWithZeros() && finite;

    if (!spec.leftAlign && !zeroFill) sink.fill(' ', padding);
    if (sign) sink.put(static_cast<CharT>(sign));
    sink.putAscii(prefix, prefixLength);
    if (zeroFill) sink.fill('0', padding);
    sink.putAscii(body, mantissaLength);
    sink.fill('0', extraZeros);
    if (exponentLength > 0) {
        sink.putAscii(body + mantissaLength, 2);
        sink.fill('0', exponentZeros);
        sink.putAscii(body + mantissaLength + 2, exponentLength - 2);
    }
    if (spec.leftAlign) sink.fill(' ', padding);
}

} // namespace

template <typename CharT>
void emitReal(OutputSink<CharT>& sink, const FormatSpec& spec, PrintfArguments& arguments)
{
    if (spec.size == SizePrefix::L) {
        writeReal(sink, spec, arguments.nextReal<long double>());
    } else {
        writeReal(sink, spec, arguments.nextReal<double>());
    }
}

template void emitReal<char16_t>(OutputSink<char16_t>&, const FormatSpec&, PrintfArguments&);
template void emitReal<char>(OutputSink<char>&, const FormatSpec&, PrintfArguments&);

} // namespace QvPrintfEngine
