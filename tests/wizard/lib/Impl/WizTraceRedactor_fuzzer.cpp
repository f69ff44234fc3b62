// libFuzzer target for the socket trace's credentials filter: any bytes, passed
// whole or cut in two at a point the first byte chooses, give the same shown
// bytes (the filter keeps its state across calls), and what is shown never grows
// by more than one marker per line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "wizard/lib/Impl/WizTraceRedactor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 1 << 16) return 0;
    const size_t cut = 1 + data[0] % size;
    const uint8_t* bytes = data + 1;
    const uint32_t count = static_cast<uint32_t>(size - 1);

    std::string whole;
    WizTraceRedactor single;
    single.pass(bytes, count, whole);

    std::string pieces;
    WizTraceRedactor split;
    const uint32_t first = static_cast<uint32_t>(cut - 1 < count ? cut - 1 : count);
    split.pass(bytes, first, pieces);
    split.pass(bytes + first, count - first, pieces);
    if (whole != pieces) std::abort();

    size_t lines = 1;
    for (uint32_t i = 0; i < count; ++i)
        if (bytes[i] == '\n' || bytes[i] == '\r') ++lines;
    if (whole.size() > count + lines * WizTraceRedactor::kMarker.size()) std::abort();
    return 0;
}
