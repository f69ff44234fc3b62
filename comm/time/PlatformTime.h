#pragma once
// Platform time for every part of the communication platform: the calling
// thread's own provider when it has one, else the process-wide provider when one
// is installed, else the system clock (which then has no monotonic guarantee).

#include <memory>

#include "comm/time/ITimeProvider.h"

namespace comm::time {

int64 nowMicroseconds();
// Rounded to the nearest unit.
int64 nowMilliseconds();
int64 nowSeconds();

// Installs the calling thread's provider (null: none) and answers the one it
// replaces, so that a caller can put it back when its work on the thread ends.
std::shared_ptr<ITimeProvider> exchangeThreadTimeProvider(std::shared_ptr<ITimeProvider> provider);
// The calling thread's own provider (null: none).
std::shared_ptr<ITimeProvider> currentThreadTimeProvider();
// The same for the process-wide provider, which any thread may read.
std::shared_ptr<ITimeProvider> exchangeProcessTimeProvider(std::shared_ptr<ITimeProvider> provider);

} // namespace comm::time
