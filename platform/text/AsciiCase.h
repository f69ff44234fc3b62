#pragma once
// In-place case changes of UTF-16 texts with the C run-time's "C" locale rules
// (the _wcslwr/_wcsupr of the Windows run-time): only A-Z and a-z change, every
// other code unit (accented letters, surrogates) stays as it is.

namespace platform::text {

// Lower-cases the zero-terminated text in place; returns the text (null stays null).
char16_t* toLowerAscii(char16_t* text);
// Upper-cases the zero-terminated text in place; returns the text (null stays null).
char16_t* toUpperAscii(char16_t* text);

} // namespace platform::text
