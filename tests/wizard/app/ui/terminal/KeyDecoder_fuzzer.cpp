// Feeds arbitrary bytes to the key decoder in chunks of varying size: it must
// never keep more than its bound, and every text key must be a valid code point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "wizard/app/ui/terminal/KeyDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using ui::terminal::KeyDecoder;
    KeyDecoder decoder;
    std::vector<ui::terminal::Key> keys;
    std::size_t at = 0;
    while (at < size) {
        const std::size_t chunk = 1 + data[at] % 7;
        const std::size_t length = chunk < size - at ? chunk : size - at;
        decoder.feed(std::string_view(reinterpret_cast<const char*>(data + at), length), keys);
        at += length;
        if (data[at - 1] == 0) decoder.flush(keys);
    }
    decoder.flush(keys);
    if (decoder.hasPending()) std::abort();
    for (const auto& key : keys) {
        if (key.kind != ui::terminal::KeyKind::Text) continue;
        if (key.character < 0x20 || key.character > 0x10FFFF || (key.character >= 0xD800 && key.character <= 0xDFFF)) std::abort();
        if (key.character == 0x7F) std::abort();
    }
    return 0;
}
