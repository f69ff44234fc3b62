// libFuzzer target for the shaping unframer: any byte stream, fed whole or in
// two cuts, yields the same data and the same answer, and no chunk's data is
// longer than a chunk can be.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "comm/io/stack/ShapingUnframer.h"

namespace {

struct Ignore final : comm::io::stack::IShapingValueListener
{
    void reportDemand(uint16) override {}
    void grantBudget(uint16) override {}
    void storeInShaper(uint16) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    Ignore values;
    comm::io::stack::ShapingUnframer whole(values), split(values);
    std::vector<std::vector<uint8>> wholeOut, splitOut;
    const int32 wholeCode = whole.read(data, size, wholeOut);
    const size_t cut = size / 2;
    int32 splitCode = split.read(data, cut, splitOut);
    const int32 secondCode = split.read(data + cut, size - cut, splitOut);
    if (splitCode == 2000) splitCode = secondCode;
    if (wholeCode != splitCode || wholeOut != splitOut) std::abort();
    for (const auto& chunk : wholeOut)
        if (chunk.empty() || chunk.size() > 0xFFFF - 3) std::abort();
    return 0;
}
