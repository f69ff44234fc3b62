#include "platform/file/FilePattern.h"

#include <fnmatch.h>
#include <locale.h>

namespace platform::file {

namespace {

// Made once and kept for the whole run: threads may match at any time.
locale_t utf8Locale()
{
    static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

// Switches the calling thread's locale while it lives.
class ThreadLocaleScope {
public:
    explicit ThreadLocaleScope(locale_t locale)
        : _previous(locale != static_cast<locale_t>(nullptr) ? ::uselocale(locale) : static_cast<locale_t>(nullptr))
    {
    }
    ~ThreadLocaleScope()
    {
        if (_previous != static_cast<locale_t>(nullptr)) {
            ::uselocale(_previous);
        }
    }
    ThreadLocaleScope(const ThreadLocaleScope&) = delete;
    ThreadLocaleScope& operator=(const ThreadLocaleScope&) = delete;

private:
    locale_t _previous;
};

// fnmatch gives "[" and "\" meanings that Windows patterns do not have:
// FNM_NOESCAPE keeps "\" literal and "[[]" stands for a literal "[".
std::string toFnmatchPattern(const std::string& pattern)
{
    std::string converted;
    converted.reserve(pattern.size());
    for (char character : pattern) {
        if (character == '[') {
            converted += "[[]";
        } else {
            converted += character;
        }
    }
    return converted;
}

bool matches(const std::string& pattern, const std::string& name)
{
    return ::fnmatch(toFnmatchPattern(pattern).c_str(), name.c_str(), FNM_NOESCAPE | FNM_CASEFOLD) == 0;
}

}  // namespace

bool matchesFilePattern(const std::string& pattern, const std::string& name)
{
    ThreadLocaleScope scope(utf8Locale());
    if (matches(pattern, name)) {
        return true;
    }
    constexpr char kAnyExtension[] = ".*";
    return pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, kAnyExtension) == 0 &&
           matches(pattern.substr(0, pattern.size() - 2), name);
}

}  // namespace platform::file
