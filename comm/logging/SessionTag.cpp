/*
 * Formats a session's tag text once at construction; the string overload and the deprecated tag
 * both go through the pointer constructor.
 */
#include "comm/logging/SessionTag.h"

namespace comm::logging {

namespace {

constexpr int32 kSuffixedTagLimit = 256;
constexpr int32 kPlainTagLimit = 64;

} // namespace

SessionTag::SessionTag(int64 sessionNumber, const QvChar* suffix)
{
    // A null or empty suffix gives "Session 7 " under the 64-character limit.
    if (suffix != nullptr && suffix[0] != 0) {
        _text.formatLimited(kSuffixedTagLimit, u"Session %I64d %s", sessionNumber, suffix);
    } else {
        _text.formatLimited(kPlainTagLimit, u"Session %I64d ", sessionNumber);
    }
}

SessionTag::SessionTag(int64 sessionNumber, const QvString& suffix) : SessionTag(sessionNumber, suffix.getText()) {}

namespace deprecated {

MCLogTag::MCLogTag(int64 sessionNumber, const QvChar* classTag)
{
    _text = SessionTag(sessionNumber, classTag).textString();
}

} // namespace deprecated

} // namespace comm::logging
