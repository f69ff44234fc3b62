/*
 * Splits a proxy script's answer on semicolons and keeps each entry whose keyword, in any ASCII
 * case, is PROXY, HTTP or HTTPS and whose value is a single blank-free word, joining those values
 * with "; ". It also cuts the host out of a URL's authority, dropping any user part, port or IPv6
 * brackets.
 */
#include "platform/winhttp/ProxyAnswer.h"


namespace platform::winhttp {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

// Entry keywords are compared without regard to ASCII case.
std::string upperAscii(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

std::string httpProxiesOfScriptAnswer(std::string_view answer)
{
    std::string proxies;
    while (!answer.empty()) {
        // On the last entry find gives npos, so substr takes the rest and answer becomes empty,
        // which ends the loop.
        const std::size_t end = answer.find(';');
        const std::string_view entry = trimmed(answer.substr(0, end));
        answer = end == std::string_view::npos ? std::string_view{} : answer.substr(end + 1);

        const std::size_t blank = entry.find_first_of(kBlanks);
        // An entry with no blank, such as "DIRECT", gives nothing.
        if (blank == std::string_view::npos) continue;
        const std::string keyword = upperAscii(entry.substr(0, blank));
        const std::string_view value = trimmed(entry.substr(blank));
        // An empty value, or more than one word after the keyword (as in "PROXY a b"), drops the
        // entry.
        if (value.empty() || value.find_first_of(kBlanks) != std::string_view::npos) continue;
        if (keyword != "PROXY" && keyword != "HTTP" && keyword != "HTTPS") continue;
        if (!proxies.empty()) proxies += "; ";
        proxies += value;
    }
    return proxies;
}

std::string hostOfUrl(std::string_view url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view authority = url.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    const std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority = authority.substr(at + 1);
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        // "[::1]:80" gives "::1"; an unclosed bracket gives an empty host.
        return close == std::string_view::npos ? std::string{} : std::string(authority.substr(1, close - 1));
    }
    return std::string(authority.substr(0, authority.find(':')));
}

}  // namespace platform::winhttp
