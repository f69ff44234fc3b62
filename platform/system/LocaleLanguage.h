#pragma once
// GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SENGLANGUAGE): the English name of
// the user's language. The user's locale is the first of LC_ALL, LC_MESSAGES
// and LANG that is set and not empty; its language code (the part before "_",
// "." and "@") is looked up in a small table. "C", "POSIX" and no locale at all
// give "English".

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::system {

// 0 and the name, or ERROR_INVALID_PARAMETER (87) for a language that the
// table does not know (the name is then empty).
std::uint32_t englishLanguageName(std::string& name);

// The same for a given locale text; exposed for tests.
std::uint32_t englishLanguageNameOf(std::string_view locale, std::string& name);

}  // namespace platform::system
