// libFuzzer target for the crash dump reader: dumps come back out of log files,
// so any bytes must be rejected or read without a fault.
// Built and run by scripts/fuzz.

#include <cstddef>
#include <cstdint>

#include "platform/crash/CrashDumpReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto dump = platform::crash::readCrashDump(data, size);
    if (dump) {
        volatile size_t touched = dump->stack.size() + dump->modules.size();
        (void)touched;
    }
    return 0;
}
