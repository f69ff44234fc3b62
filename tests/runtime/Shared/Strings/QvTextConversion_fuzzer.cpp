// libFuzzer target for the UTF-8 decoder and the UTF-16 encoder: any byte input
// must decode without reading past its end, measure as it converts, and survive
// a round trip unchanged once malformed forms have become U+FFFD.
#include "runtime/Shared/Strings/QvTextConversion.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace QvTextConversion;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    const auto byteCount = static_cast<int32>(size);
    const char* bytes = reinterpret_cast<const char*>(data);

    // Bounded decoding of the raw input (no terminator present).
    std::vector<QvChar> bounded(size * 2 + 1);
    const int32 boundedUnits =
        utf8ToUTF16Bounded(bounded.data(), static_cast<int32>(bounded.size()), bytes, byteCount, true);
    if (boundedUnits != utf16LengthOfUTF8(bytes, byteCount, true)) std::abort();

    // Decode, encode, decode: the second decoding must equal the first.
    const std::string text(bytes, size);
    std::vector<QvChar> wide(size * 2 + 1);
    const int32 units = utf8ToUTF16(wide.data(), text.c_str(), static_cast<int32>(wide.size()), true);
    if (units != utf16LengthOfUTF8(text.c_str(), -1, true)) std::abort();

    const int32 needed = utf16ToUTF8(nullptr, wide.data(), -1, true);
    std::vector<char> narrow(static_cast<size_t>(needed));
    if (utf16ToUTF8(narrow.data(), wide.data(), needed, true) != needed) std::abort();

    std::vector<QvChar> again(static_cast<size_t>(units));
    if (utf8ToUTF16(again.data(), narrow.data(), units, true) != units) std::abort();
    if (std::u16string(again.data()) != std::u16string(wide.data())) std::abort();

    // The raw input read as UTF-16 must encode to well-formed UTF-8 of the measured size.
    std::vector<QvChar> units16(size / 2 + 1, 0);
    for (size_t i = 0; i + 1 < size; i += 2) units16[i / 2] = static_cast<QvChar>(data[i] | data[i + 1] << 8);
    const int32 encodedSize = utf8LengthOfUTF16(units16.data(), true);
    std::vector<char> encoded(static_cast<size_t>(encodedSize));
    if (utf16ToUTF8(encoded.data(), units16.data(), encodedSize, true) != encodedSize) std::abort();
    return 0;
}
