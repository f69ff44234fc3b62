#pragma once
// The tag of a class that belongs to a session: "Session <n> <class tag>", or
// "Session <n> " without a class tag (a null or empty suffix). The text is cut at
// 256 characters (64 without a suffix).

#include "comm/logging/SimpleTag.h"

namespace comm::logging {

class SessionTag : public SimpleTag
{
public:
    SessionTag(int64 sessionNumber, const QvChar* suffix);
    SessionTag(int64 sessionNumber, const QvString& suffix);
};

namespace deprecated {

// A session tag whose text is copied once from a temporary SessionTag.
class MCLogTag : public SimpleTag
{
public:
    MCLogTag(int64 sessionNumber, const QvChar* classTag);
    const QvChar* prefixText() const override { return text(); }
};

} // namespace deprecated

} // namespace comm::logging
