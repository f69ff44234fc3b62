// libFuzzer target for the URL decoder: any text decodes without reading past
// its end, and encoding then decoding a decoded text gives it back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Strings/QvURLCoder.h"
#include "tests/support/fuzz/FuzzWideText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    const std::u16string units = qvtest::fuzzWideText(data, size);
    QvString decoded;
    if (QvURLCoder::decode(decoded, QvString(units.c_str())).failed()) std::abort();

    QvString encoded;
    QvString again;
    if (QvURLCoder::encode(encoded, decoded).failed()) std::abort();
    if (QvURLCoder::decode(again, encoded).failed()) std::abort();
    if (again != decoded) std::abort();
    return 0;
}
