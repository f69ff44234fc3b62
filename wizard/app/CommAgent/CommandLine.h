#pragma once
// The process command line as one text, program name first, and the query
// string after the program name.
//
// The process's text is made once from its arguments (/proc/self/cmdline): the
// program path, wrapped in double quotes when it holds a blank, one blank, then
// the remaining arguments joined with "&". So `w "a=1&b=2"` and `w a=1 b=2`
// read alike. The query part is cut from it by the program-name rule: the
// program name ends at the first blank outside double quotes (a double quote
// toggles the quoted state); blanks, tabs, CR and LF are removed from the front
// of the rest, and double quotes from both of its ends. The pairs are then read
// by QvQueryString::update without URL decoding: names are case-sensitive, a
// repeated name keeps its later value, a pair without "=" is skipped.
//
// Bounds: a command line longer than kMaximumLength characters is refused
// whole (eTooLong), and reading the process's own stops past that length.

#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvQueryString.h"
#include "runtime/Shared/Strings/QvString.h"

namespace CommandLine {

// The longest command line read, in UTF-16 units (the limit Windows sets).
inline constexpr uint32 kMaximumLength = 32767;

// The text made from an argument list (UTF-8), as described above.
QvString joinArguments(const std::vector<std::string>& arguments);

// The process's own command line, made on first use; empty when it cannot be
// read, and cut off beyond the bound (which the readers then refuse).
const QvString& processCommandLine();

// The query text after the program name: eNoError; eTooLong (2033) past the bound.
QvResult cutQueryText(const QvString& commandLine, QvString& query);

// cutQueryText, then the pairs added to `pairs`.
QvResult parse(const QvString& commandLine, QvQueryString& pairs);

} // namespace CommandLine
