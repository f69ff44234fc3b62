#pragma once
// The clock of the report's time stamps: milliseconds since the program
// started, so that the stamps of several runs in one process share one origin.

#include <functional>

#include "runtime/Shared/Code/QvTypes.h"

using WizReportClock = std::function<uint64()>;

// Milliseconds on a monotonic clock since the static initialisation of the
// report's code, which runs before main.
WizReportClock processStartClock();
