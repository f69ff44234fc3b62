// libFuzzer target for a buffered device reading outside bytes: the input
// scripts the limit, the read size, the chunks the channel delivers and what
// the consumer takes. The input buffer holds exactly the unread bytes in
// order, and never more than one read beyond its limit.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "comm/io/device/BufferedDevice.h"
#include "tests/support/comm/ScriptedDevice.h"

namespace {

std::string frontBytes(comm::io::device::DeviceBuffer& buffer)
{
    QvMemReader reader = buffer.frontReader();
    std::string out(reader.getAvailable(), '\0');
    if (!out.empty() && reader.readBytes(out.data(), static_cast<uint32>(out.size())) != QvError::eNoError) std::abort();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 1 << 14) return 0;
    const uint32 limit = data[0] % 64 + 1;
    const uint32 readSize = data[1] % 32 + 1;
    auto inner = std::make_shared<qvtest::ScriptedDevice>(1);
    comm::io::device::BufferedDevice device(inner, nullptr, readSize, limit);
    if (device.open() != 2000) std::abort();
    comm::io::device::DeviceBuffer& input = *device.inputBuffer();

    std::string unread;   // what the buffer must hold
    for (size_t at = 2; at < size;) {
        const uint8 operation = data[at++];
        const uint32 amount = (operation >> 2) + 1u;
        switch (operation & 3) {
        case 0: {   // the channel delivers a chunk, the device reads once
            const std::string chunk(reinterpret_cast<const char*>(data + at), std::min<size_t>(amount, size - at));
            at += chunk.size();
            inner->reads.push_back({2000, chunk});
            const bool full = input.isFull();
            const int32 code = device.read();
            if (full != (code == QvError::eEnd)) std::abort();
            if (code == 2000) {
                const uint32 taken = static_cast<uint32>(std::min<size_t>(chunk.size(), readSize));
                unread += chunk.substr(0, taken);
            }
            inner->reads.clear();
            break;
        }
        case 1:
            input.consume(amount);
            unread.erase(0, amount);
            break;
        case 2: {
            comm::io::device::DeviceBuffer::Blocks blocks;
            const int32 code = input.takeAll(blocks);
            if ((code == QvError::eNotFound) != unread.empty()) std::abort();
            std::string taken;
            for (const auto& block : blocks) taken.append(reinterpret_cast<const char*>(block->getData()), block->getSize());
            if (taken != unread) std::abort();
            unread.clear();
            break;
        }
        default: {
            const std::string front = frontBytes(input);
            if (unread.compare(0, front.size(), front) != 0) std::abort();
            break;
        }
        }
        if (input.pending() != unread.size()) std::abort();
        if (input.size() >= limit + readSize) std::abort();
    }
    return 0;
}
