#pragma once
// The texts of the qvxml format: escapes, numbers, doubles and element type tags.
// Everything here is locale-independent: numbers are read and written as the "C"
// locale has them, whatever the process locale.

#include <cstddef>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class QvString;

namespace QvXMLText {

// Room for any text formatDouble makes, terminator included.
inline constexpr uint32 kDoubleTextSize = 32;
// A double text longer than this is refused by the reader.
inline constexpr uint32 kMaxDoubleTextLength = 50;

// The escape written for a character of string values, messages and member names
// (TAB "&#9;", LF "&#10;", CR "&#13;", """ "&quot;", "&" "&amp;", "'" "&apos;",
// "<" "&lt;", ">" "&gt;"); null for a character written as it is.
const QvChar* escapeOf(QvChar character);
// The characters escapeOf has an escape for, as bits of a word (all lie below 64).
inline constexpr uint64 kEscapedCharacterBits = uint64{1} << u'\t' | uint64{1} << u'\n' | uint64{1} << u'\r' |
                                                uint64{1} << u'"' | uint64{1} << u'&' | uint64{1} << u'\'' |
                                                uint64{1} << u'<' | uint64{1} << u'>';

// Whether escapeOf has an escape for the character, without searching for it.
inline bool hasEscape(QvChar character)
{
    return character < 64 && (kEscapedCharacterBits >> character & 1) != 0;
}

// Replaces the string with the text, the eight escapes above decoded; any other
// "&" sequence stays as written, and the text ends early at a zero unit.
// eBadParameter for a null text, eNoMemory when the string cannot grow (both
// logged at level 3).
QvResult unescape(const QvChar* text, uint32 length, QvString& out);

// A decimal integer: an optional "+", then an optional "-", then at least one
// digit and nothing else. False for anything else and for a number outside the
// type's range ("-2147483648" is in range for int32, "2147483648" is not).
bool parseInt32(const QvChar* text, uint32 length, int32& value);
bool parseInt64(const QvChar* text, uint32 length, int64& value);

// A finite double as a "C"-locale stream reads it (leading white space skipped, an
// optional sign, digits, fraction and exponent). With wholeText, nothing may follow
// the number. The value is stored only on success.
bool parseDouble(const QvChar* text, uint32 length, bool wholeText, double& value);

// The value as "%.17g" in the "C" locale, with an exponent of at least three
// digits ("1", "0.10000000000000001", "1e+020"). Answers the length written (the
// output is zero-terminated and must hold kDoubleTextSize units), 0 for an
// infinity or NaN, which the format cannot carry.
uint32 formatDouble(double value, QvChar* out);

// The element type number of an array or set's type text: the tag name of which
// the text is a leading part, tried by first letter ("b": "base64" 6, then
// "boolean" 3; "s": "string" 5, then "struct" 0; "d": "double" 4; "i": "int" 1;
// "l": "long" 2; "q": "qvresult" 7). -1 when none matches.
int32 typeNumberOf(const QvChar* text, uint32 length);

// The tag of an element type number (0-7), as the writer puts it in "<type>".
const QvChar* typeTagOf(int32 typeNumber);

} // namespace QvXMLText
