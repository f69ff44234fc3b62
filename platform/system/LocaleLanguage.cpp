/*
 * Maps a locale text to the English name of its language: the code before the first underscore,
 * dot or at sign is matched against a fixed table. The user's locale comes from the first
 * non-empty value among three environment variables.
 */
#include "platform/system/LocaleLanguage.h"

#include <cstdlib>
#include <utility>

namespace platform::system {

namespace {

constexpr std::uint32_t kErrorInvalidParameter = 87;

// ISO 639-1 codes of the languages that Windows offers as user locales.
constexpr std::pair<std::string_view, std::string_view> kLanguages[] = {
    {"af", "Afrikaans"}, {"ar", "Arabic"},     {"bg", "Bulgarian"},  {"ca", "Catalan"},
    {"cs", "Czech"},     {"da", "Danish"},     {"de", "German"},     {"el", "Greek"},
    {"en", "English"},   {"es", "Spanish"},    {"et", "Estonian"},   {"eu", "Basque"},
    {"fa", "Persian"},   {"fi", "Finnish"},    {"fr", "French"},     {"ga", "Irish"},
    {"gl", "Galician"},  {"he", "Hebrew"},     {"hi", "Hindi"},      {"hr", "Croatian"},
    {"hu", "Hungarian"}, {"id", "Indonesian"}, {"is", "Icelandic"},  {"it", "Italian"},
    {"ja", "Japanese"},  {"ko", "Korean"},     {"lt", "Lithuanian"}, {"lv", "Latvian"},
    {"ms", "Malay"},     {"nb", "Norwegian"},  {"nl", "Dutch"},      {"nn", "Norwegian"},
    {"no", "Norwegian"}, {"pl", "Polish"},     {"pt", "Portuguese"}, {"ro", "Romanian"},
    {"ru", "Russian"},   {"sk", "Slovak"},     {"sl", "Slovenian"},  {"sr", "Serbian"},
    {"sv", "Swedish"},   {"th", "Thai"},       {"tr", "Turkish"},    {"uk", "Ukrainian"},
    {"vi", "Vietnamese"}, {"zh", "Chinese"},
};

std::string_view userLocale()
{
    // The first variable found wins, so LC_ALL overrides LC_MESSAGES, which overrides LANG; a
    // variable set to an empty string is skipped like an unset one.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0') return value;
    }
    return {};
}

}  // namespace

std::uint32_t englishLanguageNameOf(std::string_view locale, std::string& name)
{
    // Cleared first, so a failed lookup leaves the name empty.
    name.clear();
    // Example: "pt_BR.UTF-8" gives "pt", Portuguese; with no separator the whole text is the code.
    const std::string_view code = locale.substr(0, locale.find_first_of("_.@"));
    if (code.empty() || code == "C" || code == "POSIX") {
        name = "English";
        return 0;
    }
    for (const auto& [languageCode, languageName] : kLanguages) {
        if (code == languageCode) {
            name = languageName;
            return 0;
        }
    }
    // An unknown code such as "xx" ends here with the name still empty.
    return kErrorInvalidParameter;
}

std::uint32_t englishLanguageName(std::string& name)
{
    return englishLanguageNameOf(userLocale(), name);
}

}  // namespace platform::system
