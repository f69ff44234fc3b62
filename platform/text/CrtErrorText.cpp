#include "platform/text/CrtErrorText.h"

#include <cerrno>
#include <cstring>
#include <locale.h>
#include <string.h>

namespace platform::text {
namespace {

constexpr int kWindowsTruncated = 80;

// The Windows run-time numbers its errors 1-34 as Linux does (15 and 26 unused);
// from 36 on they differ. Answers -1 for a number the Windows run-time does not define.
int linuxErrnoFor(int windowsNumber)
{
    if (windowsNumber >= 0 && windowsNumber <= 34 && windowsNumber != 15 && windowsNumber != 26)
        return windowsNumber;
    switch (windowsNumber) {
    case 36: return EDEADLK;
    case 38: return ENAMETOOLONG;
    case 39: return ENOLCK;
    case 40: return ENOSYS;
    case 41: return ENOTEMPTY;
    case 42: return EILSEQ;
    default: return -1;
    }
}

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}

std::u16string widenAscii(const char* text)
{
    std::u16string wide;
    for (; *text != '\0'; ++text) wide.push_back(static_cast<unsigned char>(*text));
    return wide;
}

} // namespace

std::u16string crtErrorText(int errorNumber)
{
    if (errorNumber == kWindowsTruncated) return u"String truncated";
    const int linuxNumber = linuxErrnoFor(errorNumber);
    if (linuxNumber < 0) return u"Unknown error";
    const locale_t locale = cLocale();
    const char* text = locale != locale_t{} ? strerror_l(linuxNumber, locale) : nullptr;
    return text != nullptr ? widenAscii(text) : u"Unknown error";
}

} // namespace platform::text
