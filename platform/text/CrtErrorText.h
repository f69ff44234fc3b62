#pragma once
// The C run-time's error text for an error number (what _wcserror gives on Windows).

#include <string>

namespace platform::text {

// The English text for a C run-time error number as the system numbers them (the
// Windows run-time's errno values: 38 ENAMETOOLONG, 42 EILSEQ, 80 STRUNCATE, ...),
// taken from strerror in the C locale, so it never depends on the user's language.
// A number the run-time does not know gives "Unknown error".
std::u16string crtErrorText(int errorNumber);

} // namespace platform::text
