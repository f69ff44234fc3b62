/*
 * Reads DHCP lease text line by line for "option" lines that name one of the WPAD options. Each
 * value is decoded either as a quoted text with backslash escapes or as colon-separated hex bytes.
 * Every usable value replaces the one before it, so the last one in the text wins.
 */
#include "platform/net/DhcpLeaseWpad.h"

#include <algorithm>
#include <array>
#include <optional>

namespace platform::net {

namespace {

// The names are tried in this order; the blank required after each name keeps "wpad" from matching
// a "wpad-url" line.
constexpr std::array<std::string_view, 4> kOptionNames = {"wpad", "wpad-url", "proxy-auto-config", "unknown-252"};
constexpr std::string_view kBlanks = " \t\r\n";

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A quoted text starting at value[0] == '"'; none when it does not end.
std::optional<std::string> quotedText(std::string_view value)
{
    std::string text;
    for (std::size_t i = 1; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') return text;
        if (c != '\\') {
            text.push_back(c);
            continue;
        }
        // A backslash as the last character leaves the text unterminated.
        if (++i == value.size()) return std::nullopt;
        // Three octal digits make one byte: \101 gives 65, 'A'. Any other escaped character stands
        // for itself, such as \" for a quote.
        if (value[i] >= '0' && value[i] <= '7' && i + 2 < value.size() && value[i + 1] >= '0' && value[i + 1] <= '7' &&
            value[i + 2] >= '0' && value[i + 2] <= '7') {
            text.push_back(static_cast<char>((value[i] - '0') * 64 + (value[i + 1] - '0') * 8 + (value[i + 2] - '0')));
            i += 2;
        } else {
            text.push_back(value[i]);
        }
    }
    return std::nullopt;
}

// "68:74:74:70" up to the ";"; none for anything else.
std::optional<std::string> hexBytes(std::string_view value)
{
    // Drops the ';' and everything after it, then trailing blanks.
    value = value.substr(0, value.find(';'));
    while (!value.empty() && kBlanks.find(value.back()) != std::string_view::npos) value.remove_suffix(1);
    std::string bytes;
    std::size_t i = 0;
    while (i < value.size()) {
        const int high = hexDigit(value[i]);
        const int low = i + 1 < value.size() ? hexDigit(value[i + 1]) : -1;
        if (high < 0) return std::nullopt;
        // A lone digit before a ':' or the end is a byte of that value: "a:b" gives bytes 10 and
        // 11.
        if (low < 0) {
            bytes.push_back(static_cast<char>(high));
            ++i;
        } else {
            bytes.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        }
        // After each byte the next character must be ':'. "6874" reads 0x68, then fails at the
        // '7'.
        if (i < value.size() && value[i++] != ':') return std::nullopt;
    }
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

std::optional<std::string> optionValue(std::string_view line)
{
    const std::size_t start = line.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) return std::nullopt;
    line = line.substr(start);
    constexpr std::string_view kOption = "option ";
    if (line.substr(0, kOption.size()) != kOption) return std::nullopt;
    line = line.substr(kOption.size());
    for (std::string_view name : kOptionNames) {
        if (line.substr(0, name.size()) != name || line.size() == name.size()) continue;
        if (kBlanks.find(line[name.size()]) == std::string_view::npos) continue;
        std::string_view value = line.substr(name.size());
        // Skips the blanks after the name; min turns an all-blank rest into an empty value.
        value = value.substr(std::min(value.size(), value.find_first_not_of(kBlanks)));
        if (value.empty()) return std::nullopt;
        return value.front() == '"' ? quotedText(value) : hexBytes(value);
    }
    return std::nullopt;
}

}  // namespace

std::string parseDhcpLeaseWpadUrl(std::string_view leaseText)
{
    std::string url;
    while (!leaseText.empty()) {
        const std::size_t end = leaseText.find('\n');
        const std::string_view line = leaseText.substr(0, end);
        // The last line needs no trailing newline.
        leaseText = end == std::string_view::npos ? std::string_view{} : leaseText.substr(end + 1);
        if (std::optional<std::string> value = optionValue(line)) {
            while (!value->empty() && value->back() == '\0') value->pop_back();
            if (!value->empty() && value->find('\0') == std::string::npos) url = std::move(*value);
        }
    }
    return url;
}

}  // namespace platform::net
