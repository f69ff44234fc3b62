/*
 * Lower-cases the body once, finds keys in the lowered copy and reads values from the original
 * text at the same offsets, which match because lowering changes bytes only in place. The PAC scan
 * walks every occurrence of each keyword; the INS scan takes the first occurrence of each key and
 * the first redirect key present. Each value goes through parseProxyValue(), which drops those
 * that are not a valid host and port.
 */
#include "sockets/JInet/Sniff/JScriptTextScan.h"

#include "runtime/Code/QvNativeText.h"
#include "sockets/JHttp/JHttpUrl.h"

namespace sockets::jinet {

namespace {

// A word or key of the scan: what it names and the score delta it gives.
struct ScanKey
{
    std::string_view text;
    const QvChar* name;
    JProxyType type;
    int32 delta;
};

// The order gives the finds' order: all "proxy" finds come before any "socks" find.
constexpr ScanKey kPacKeywords[] = {
    {"proxy", u"proxy", eProxyHttp, -20},
    {"socks", u"socks", eProxySocks, -25},
};

constexpr ScanKey kInsKeys[] = {
    {"http_proxy_server", u"http", eProxyHttp, 0},
    {"secure_proxy_server", u"secure", eProxyHttp, 0},
    {"socks_proxy_server", u"socks", eProxySocks, -5},
};

// Tried in this order; the first one present wins, even when its value is empty.
constexpr std::string_view kInsRedirectKeys[] = {"autoconfigjsurl", "autoconfigurl"};

bool isWhiteSpace(char c)
{
    // Used only to require white space after a PAC keyword.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A PAC value also ends at a quote: the last proxy of a returned string is
// followed by its closing quote, not by a separator.
constexpr std::string_view kPacValueEnds = "; \t\r\n\"'";
constexpr std::string_view kInsValueEnds = " \t\r\n";

bool parseProxyValue(std::string_view value, JProxyType type, JProxyEndpoint& endpoint)
{
    const jhttp::JProxyUrlParser parsed(QvNativeText::fromUTF8(value));
    if (!parsed.isValid()) return false;
    endpoint = JProxyEndpoint(type, parsed.getHost(), parsed.getPort());
    return true;
}

// The INS value after the key that ends at keyEnd; empty when there is none or
// it starts right at the key's end.
std::string_view insValueAfter(std::string_view text, std::size_t keyEnd)
{
    const std::size_t start = text.find_first_not_of(" \t=", keyEnd);
    // Example: "http_proxy_server=p:8080" starts the value at "p"; "http_proxy_serverx" starts
    // right at the key's end and gives no value.
    if (start == std::string_view::npos || start == keyEnd) return {};
    const std::size_t end = text.find_first_of(kInsValueEnds, start);
    // With no end character the value runs to the end of the text.
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

void scanPacKeyword(std::string_view text, std::string_view lowered, const ScanKey& keyword,
                    std::vector<JScriptProxyFind>& finds)
{
    std::size_t position = 0;
    // Example "PROXY h:80;": "proxy" found at 0, position 5 is a blank, the value starts at 6 and
    // ends at ";", giving "h:80". "FindProxyForURL" is skipped, as "proxy" is followed by "f".
    while (position < lowered.size()) {
        const std::size_t found = lowered.find(keyword.text, position);
        if (found == std::string_view::npos) return;
        position = found + keyword.text.size();
        if (position >= text.size() || !isWhiteSpace(text[position])) continue;
        const std::size_t start = text.find_first_not_of(" \t", position);
        // A keyword followed only by blanks to the end of the text ends the scan.
        if (start == std::string_view::npos) return;
        std::size_t end = text.find_first_of(kPacValueEnds, start);
        if (end == std::string_view::npos) end = text.size();
        JProxyEndpoint endpoint;
        if (parseProxyValue(text.substr(start, end - start), keyword.type, endpoint))
            finds.push_back({endpoint, keyword.delta, keyword.name});
        // Resumes after the value so its text is not searched again.
        position = end;
    }
}

} // namespace

std::string lowerCaseScriptText(std::string_view text)
{
    std::string lowered(text);
    // ASCII only; other bytes, such as those of UTF-8 sequences, stay, so lengths and offsets
    // match the original.
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lowered;
}

bool isInsScriptText(std::string_view lowered)
{
    // Expects text already lower-cased.
    return lowered.find("[url]") != std::string_view::npos || lowered.find("[proxy]") != std::string_view::npos;
}

std::vector<JScriptProxyFind> scanPacScriptText(std::string_view text)
{
    const std::string lowered = lowerCaseScriptText(text);
    std::vector<JScriptProxyFind> finds;
    for (const ScanKey& keyword : kPacKeywords) scanPacKeyword(text, lowered, keyword, finds);
    return finds;
}

std::vector<JScriptProxyFind> scanInsScriptText(std::string_view text, std::string& redirectUrl)
{
    const std::string lowered = lowerCaseScriptText(text);
    std::vector<JScriptProxyFind> finds;
    for (const ScanKey& key : kInsKeys) {
        // Only the first occurrence of each key is read; a later one is never looked at, even when
        // the first has no valid value.
        const std::size_t found = lowered.find(key.text);
        if (found == std::string::npos) continue;
        JProxyEndpoint endpoint;
        if (parseProxyValue(insValueAfter(text, found + key.text.size()), key.type, endpoint))
            finds.push_back({endpoint, key.delta, key.name});
    }
    // Cleared so it stays empty when no redirect key is present.
    redirectUrl.clear();
    for (std::string_view key : kInsRedirectKeys) {
        const std::size_t found = lowered.find(key);
        if (found == std::string::npos) continue;
        redirectUrl = std::string(insValueAfter(text, found + key.size()));
        break;
    }
    return finds;
}

} // namespace sockets::jinet
