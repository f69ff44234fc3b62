/*
 * Scans the field once and tracks whether it is inside a quoted string. An unquoted comma is a
 * split point only when startsScheme finds a scheme token after it. addTrimmed strips blanks and
 * commas from each piece between split points and keeps the piece only if text remains.
 */
#include "sockets/JHttp/JHttpChallengeList.h"

namespace sockets::jhttp {

namespace {

bool isBlank(QvChar c)
{
    // CR and LF count as blanks, so line breaks around a challenge are trimmed too.
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The characters of a token (RFC 7230 tchar).
bool isTokenChar(QvChar c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return true;
    for (const QvChar* special = u"!#$%&'*+-.^_`|~"; *special != 0; ++special) {
        if (c == *special) return true;
    }
    return false;
}

// Whether a scheme starts at position (after the blanks and commas there).
bool startsScheme(const QvString& field, int32 position)
{
    const int32 length = static_cast<int32>(field.getLength());
    while (position < length && (isBlank(field[position]) || field[position] == u',')) ++position;
    const int32 tokenStart = position;
    while (position < length && isTokenChar(field[position])) ++position;
    if (position == tokenStart) return false;
    // A lone token at the end of the field or before a comma is a bare scheme, as NTLM in Basic
    // a=1, NTLM.
    if (position == length || field[position] == u',') return true;
    if (!isBlank(field[position])) return false;
    while (position < length && isBlank(field[position])) ++position;
    // Blanks then "=" mean a spaced parameter (realm = x). Blanks then anything else mean a scheme
    // followed by its parameters (Basic realm=).
    return position == length || field[position] != u'=';
}

void addTrimmed(std::vector<QvString>& challenges, const QvString& field, int32 start, int32 end)
{
    while (start < end && (isBlank(field[start]) || field[start] == u',')) ++start;
    while (end > start && (isBlank(field[end - 1]) || field[end - 1] == u',')) --end;
    if (end > start) challenges.push_back(field.substr(start, end - start));
}

} // namespace

std::vector<QvString> splitHttpChallenges(const QvString& field)
{
    std::vector<QvString> challenges;
    const int32 length = static_cast<int32>(field.getLength());
    int32 start = 0;
    bool quoted = false;
    for (int32 position = 0; position < length; ++position) {
        const QvChar c = field[position];
        if (quoted) {
            // A backslash skips the next character, so an escaped quote stays inside the string.
            if (c == u'\\') ++position;
            else if (c == u'"') quoted = false;
            continue;
        }
        if (c == u'"') {
            quoted = true;
        } else if (c == u',' && startsScheme(field, position + 1)) {
            addTrimmed(challenges, field, start, position);
            start = position + 1;
        }
    }
    // The last piece runs to the end of the field. An empty field or one of only blanks and commas
    // yields an empty vector.
    addTrimmed(challenges, field, start, length);
    return challenges;
}

} // namespace sockets::jhttp
