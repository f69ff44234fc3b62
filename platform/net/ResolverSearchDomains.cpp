/*
 * Splits resolver configuration text into lines, cuts each line at its first comment sign and
 * splits the rest on blanks. Each "search" or "domain" line replaces the collected list with the
 * normalized names that follow the keyword. The two anonymous helpers do the word splitting and
 * the checks on each name, and nothing is kept between calls.
 */
#include "platform/net/ResolverSearchDomains.h"

namespace platform::net {

namespace {

constexpr std::string_view kBlanks = " \t\r";

bool isHostNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

// A lower-cased name without its trailing dot; empty when it is no host name.
std::string normalizedDomain(std::string_view word)
{
    std::string name;
    // Upper-case ASCII letters are lowered first, so the character check below only has to accept
    // lower case: "Corp.Example.COM." becomes "corp.example.com".
    for (char c : word) name.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    while (!name.empty() && name.back() == '.') name.pop_back();
    // 253 is the longest DNS name in text form without its trailing dot. A leading dot or an empty
    // label such as "a..b" rejects the name, and "." alone is already empty after the loop above.
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.find("..") != std::string::npos) return {};
    for (char c : name) {
        if (!isHostNameCharacter(c)) return {};
    }
    return name;
}

std::vector<std::string_view> wordsOf(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t position = 0;
    while (true) {
        const std::size_t start = line.find_first_not_of(kBlanks, position);
        if (start == std::string_view::npos) break;
        const std::size_t end = line.find_first_of(kBlanks, start);
        // The last word runs to the end of the line when no blank follows it.
        words.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        position = end;
    }
    return words;
}

}  // namespace

std::vector<std::string> parseResolverSearchDomains(std::string_view configText)
{
    std::vector<std::string> domains;
    while (!configText.empty()) {
        const std::size_t end = configText.find('\n');
        std::string_view line = configText.substr(0, end);
        configText = end == std::string_view::npos ? std::string_view{} : configText.substr(end + 1);

        const std::size_t comment = line.find_first_of("#;");
        line = line.substr(0, comment);
        const std::vector<std::string_view> words = wordsOf(line);
        // Lines with any other first word, and blank or comment-only lines, leave the list as it
        // is.
        if (words.empty() || (words[0] != "search" && words[0] != "domain")) continue;
        // A later keyword line clears what an earlier one gave, so only the last line counts, even
        // when none of its names survive.
        domains.clear();
        for (std::size_t i = 1; i < words.size(); ++i) {
            std::string name = normalizedDomain(words[i]);
            if (!name.empty()) domains.push_back(std::move(name));
        }
    }
    return domains;
}

}  // namespace platform::net
