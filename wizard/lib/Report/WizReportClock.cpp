#include "wizard/lib/Report/WizReportClock.h"

#include <chrono>

namespace {

// Read once, while the program's static objects are made.
const std::chrono::steady_clock::time_point gProgramStart = std::chrono::steady_clock::now();

} // namespace

WizReportClock processStartClock()
{
    return [] {
        const auto elapsed = std::chrono::steady_clock::now() - gProgramStart;
        return static_cast<uint64>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    };
}
