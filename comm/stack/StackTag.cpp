/*
 * Builds a layer's log tag text under a 256-character format limit, wrapping it in a session tag
 * only when the session number is non-zero.
 */
#include "comm/stack/StackTag.h"

#include "comm/logging/SessionTag.h"

namespace comm::stack {

namespace {

constexpr int32 kStackTagLimit = 256;

} // namespace

StackTag::StackTag(const QvChar* layerName, int64 sessionNumber, int32 index)
{
    if (sessionNumber == 0) {
        _text.formatLimited(kStackTagLimit, u"%s::", layerName);
        return;
    }
    QvString layerTag;
    layerTag.formatLimited(kStackTagLimit, u"%s[%d]::", layerName, index);
    _text = logging::SessionTag(sessionNumber, layerTag).textString();
}

} // namespace comm::stack
