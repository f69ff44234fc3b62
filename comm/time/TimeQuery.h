#pragma once
// One reading of a time source with up to `limit` attempts: the absolute time
// (base 0 or less) or the span since base. A reading that is not positive is
// tried again.

#include "comm/time/ITimeSource.h"

namespace comm::time {

struct TimeQuery
{
    const ITimeSource* source = nullptr;
    int32 limit = 3;
    int32 attempts = 0;
    int64 base = 0;
    int64 value = 0;

    // eNoError when the value is positive or the query is not failed (a zero span
    // since a base); eIncomplete when it failed.
    int32 execute();
    // Time went back (a negative span since a base) or an absolute reading that is
    // not positive.
    bool failed() const { return base > 0 ? value < 0 : value <= 0; }
};

} // namespace comm::time
