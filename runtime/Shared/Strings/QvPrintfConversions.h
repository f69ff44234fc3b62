#pragma once
// The conversions of the printf engine, one family per source file. Each reads
// its argument(s) and writes the padded result; width and precision are final.

#include "runtime/Shared/Strings/QvPrintfArguments.h"
#include "runtime/Shared/Strings/QvPrintfOutput.h"

namespace QvPrintfEngine {

// d i u o x X
template <typename CharT>
void emitInteger(OutputSink<CharT>& sink, const FormatSpec& spec, PrintfArguments& arguments);
// The absolute value; negating in unsigned arithmetic keeps the most negative value exact.
inline uint64 magnitudeOf(int64 value)
{
    return value < 0 ? uint64{0} - static_cast<uint64>(value) : static_cast<uint64>(value);
}

// d and u with no flag, width or precision: the sign when negative, then the digits.
template <typename CharT>
void emitPlainDecimal(OutputSink<CharT>& sink, bool negative, uint64 magnitude);
// p
template <typename CharT>
void emitPointer(OutputSink<CharT>& sink, const FormatSpec& spec, PrintfArguments& arguments);
// c C
template <typename CharT>
void emitCharacter(OutputSink<CharT>& sink, const FormatSpec& spec, PrintfArguments& arguments);
// s S
template <typename CharT>
void emitText(OutputSink<CharT>& sink, const FormatSpec& spec, PrintfArguments& arguments);
// e E f F g G a A
template <typename CharT>
void emitReal(OutputSink<CharT>& sink, const FormatSpec& spec, PrintfArguments& arguments);

} // namespace QvPrintfEngine
