// libFuzzer target for the native-text conversion: names from the system
// (paths, arguments, environment entries) are any bytes, and must come back
// unchanged after a trip through UTF-16.
// Built and run by scripts/fuzz.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text/NativeText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string back;
    if (!platform::text::toNativeText(platform::text::fromNativeText(bytes), back) || back != bytes) {
        std::abort();
    }
    // Any UTF-16 input is either refused or converted without a fault.
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
    platform::text::toNativeText(text, back);
    return 0;
}
