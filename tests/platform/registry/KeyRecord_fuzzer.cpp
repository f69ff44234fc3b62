// libFuzzer target for the key file reader: key files sit on disk where other
// programs can write them, so any bytes must be refused or read without a
// fault, and a key file that reads back is stored again byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/registry/KeyRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using platform::registry::KeyRecord;
    KeyRecord record;
    if (KeyRecord::parse(data, size, record) != platform::registry::kErrorSuccess) return 0;

    const std::vector<std::uint8_t> stored = record.serialize();
    if (stored != std::vector<std::uint8_t>(data, data + size)) std::abort();
    KeyRecord again;
    if (KeyRecord::parse(stored.data(), stored.size(), again) != platform::registry::kErrorSuccess) std::abort();
    for (const auto& subKey : record.subKeys()) {
        if (again.findSubKey(subKey.name) == nullptr) std::abort();
    }
    return 0;
}
