/*
 * Reads its source until the value is positive or the limit is reached; a value already positive
 * is not read again.
 */
#include "comm/time/TimeQuery.h"

#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::time {

int32 TimeQuery::execute()
{
    while (value <= 0 && attempts < limit) {
        ++attempts;
        value = base > 0 ? source->elapsed(base) : source->now();
    }
    return value > 0 || !failed() ? QvError::eNoError : QvError::eIncomplete;
}

} // namespace comm::time
