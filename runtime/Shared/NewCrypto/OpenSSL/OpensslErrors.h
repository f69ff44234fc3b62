#pragma once
// OpenSSL's per-thread error queue turned into result lines. A failed OpenSSL
// call becomes eSomeError (2001) with one line per queued entry, and the queue
// is emptied, so the next failure does not carry this one's entries.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace brqcrypto::openssl {

// A successful result unchanged (the queue is left alone); otherwise the result
// with every queued entry appended, oldest first, as
// "OpenSSL error code <hex> in <file> line <n> : <text>", or, for an entry that
// carries a text, "OpenSSL error code <hex> in <file> line <n> : Error data <data>
// : Message <text>". The queue is empty afterwards.
QvResult appendOpensslErrors(const QvResult& result);

// eNoError for an OpenSSL answer of 1; anything else is eSomeError with the
// queued errors appended. Callers append their location (errorReturned).
QvResult checkOpensslCall(int32 openSslResult);

} // namespace brqcrypto::openssl
