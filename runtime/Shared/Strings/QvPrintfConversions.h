#pragma once
// The conversions of the printf engine, one family per source file. Each reads
// its argument(s) and writes the padded result; width and precision are final.

#include "runtime/Shared/Strings/QvPrintfArguments.h"
#include "runtime/Shared/Strings/QvPrintfOutput.h"

namespace QvPrintfEngine {

// d i u o x X
template <typename CharT>
void emitInteger(OutputSink<CharT>& sink, const FormatSpec& spec, PrintfArguments& arguments);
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
