// libFuzzer target for INI texts (browser profile lists): any bytes parse without
// fault, section names hold no line break, and entries are trimmed lines.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/file/PrivateProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const platform::file::ProfileSection& section : platform::file::parseProfileText(bytes)) {
        if (section.name.find_first_of(u"\r\n") != std::u16string::npos) std::abort();
        for (const std::u16string& entry : section.entries) {
            if (entry.empty() || entry.find_first_of(u"\r\n") != std::u16string::npos) std::abort();
            if (entry.front() == u' ' || entry.back() == u' ') std::abort();
        }
    }
    return 0;
}
