/*
 * Parses the parameter list of a Digest challenge in one pass. ParameterReader walks the text with
 * a cursor, reading name tokens, '=' and values that are tokens or quoted strings.
 * parseDigestChallenge checks the separators between pairs, rejects repeated names and fills a
 * DigestChallenge from the names it knows. Values are copied out, so the result does not refer to
 * the input text; the qop value is split into options afterwards.
 */
#include "platform/sspi/digest/DigestChallenge.h"

#include <set>


namespace platform::sspi::digest {

namespace {

// Only spaces, tabs and line breaks separate pairs; any other control character is a stray
// character and makes the parse fail.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// RFC 7230 tchar.
bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

class ParameterReader
{
public:
    // The reader keeps only a view, so the text must outlive it; every move of _at is checked
    // against the size, so it never passes the end.
    explicit ParameterReader(std::string_view text) : _text(text) {}

    void skipSpaces()
    {
        while (_at < _text.size() && isSpace(_text[_at])) ++_at;
    }

    bool atEnd() const { return _at >= _text.size(); }
    bool consume(char c)
    {
        if (_at < _text.size() && _text[_at] == c) {
            ++_at;
            return true;
        }
        return false;
    }

    std::string_view token()
    {
        const std::size_t start = _at;
        while (_at < _text.size() && isTokenChar(_text[_at])) ++_at;
        return _text.substr(start, _at - start);
    }

    // A token or a quoted string (backslash escapes one character).
    std::optional<std::string> value()
    {
        // Unquoted, the value is the longest run of token characters, and a run of none gives
        // nothing, so "realm=," fails. Quoted, it reads to the closing quote and keeps an escaped
        // character as it is, so "a\"b" gives a"b. Text that ends before the closing quote, or
        // right after a backslash, gives nothing.
        if (!consume('"')) {
            const std::string_view plain = token();
            if (plain.empty()) return std::nullopt;
            return std::string(plain);
        }
        std::string unquoted;
        while (_at < _text.size()) {
            const char c = _text[_at++];
            if (c == '"') return unquoted;
            if (c == '\\') {
                if (_at >= _text.size()) break;
                unquoted.push_back(_text[_at++]);
            } else {
                unquoted.push_back(c);
            }
        }
        return std::nullopt;
    }

private:
    std::string_view _text;
    std::size_t _at = 0;
};

std::string asciiLowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
    return lower;
}

// Splits at commas, trims spaces from each option and drops empty ones: " auth , ,auth-int" gives
// "auth" and "auth-int".
std::vector<std::string> splitQop(std::string_view list)
{
    std::vector<std::string> options;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string_view option = list.substr(0, comma);
        while (!option.empty() && isSpace(option.front())) option.remove_prefix(1);
        while (!option.empty() && isSpace(option.back())) option.remove_suffix(1);
        if (!option.empty()) options.emplace_back(option);
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return options;
}

}  // namespace

std::optional<DigestChallenge> parseDigestChallenge(std::string_view parameters)
{
    DigestChallenge challenge;
    bool haveNonce = false;
    std::set<std::string> seen;
    ParameterReader reader(parameters);
    while (true) {
        reader.skipSpaces();
        if (reader.atEnd()) break;
        if (reader.consume(',')) continue;  // empty list elements are allowed
        const std::string_view name = reader.token();
        if (name.empty()) return std::nullopt;
        reader.skipSpaces();
        if (!reader.consume('=')) return std::nullopt;
        reader.skipSpaces();
        std::optional<std::string> value = reader.value();
        if (!value) return std::nullopt;
        reader.skipSpaces();
        // After a value only spaces and then a comma or the end may follow, so "nonce=a realm=b"
        // fails here.
        if (!reader.atEnd() && !reader.consume(',')) return std::nullopt;

        const std::string lowerName = asciiLowerCase(name);
        // Every name enters the set, known or not, so any repeat fails in any case: "nonce=a,
        // NONCE=b" gives nothing.
        if (!seen.insert(lowerName).second) return std::nullopt;
        if (lowerName == "realm") {
            challenge.realm = std::move(*value);
        } else if (lowerName == "nonce") {
            challenge.nonce = std::move(*value);
            haveNonce = true;
        } else if (lowerName == "opaque") {
            challenge.opaque = std::move(*value);
        } else if (lowerName == "algorithm") {
            challenge.algorithm = std::move(*value);
        } else if (lowerName == "qop") {
            challenge.qopOptions = splitQop(*value);
        } else if (lowerName == "stale") {
            // Any value other than "true" in any case, "1" included, leaves stale false.
            challenge.stale = asciiLowerCase(*value) == "true";
        }
    }
    if (!haveNonce) return std::nullopt;
    return challenge;
}

}  // namespace platform::sspi::digest
