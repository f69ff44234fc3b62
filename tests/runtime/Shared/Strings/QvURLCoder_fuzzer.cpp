// libFuzzer target for the URL decoder: any text decodes without reading past
// its end, and encoding then decoding a decoded text gives it back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Strings/QvURLCoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    std::u16string units;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const QvChar unit = static_cast<QvChar>(data[i] | data[i + 1] << 8);
        if (unit != 0) units.push_back(unit);
    }
    QvString decoded;
    if (QvURLCoder::decode(decoded, QvString(units.c_str())).failed()) std::abort();

    QvString encoded;
    QvString again;
    if (QvURLCoder::encode(encoded, decoded).failed()) std::abort();
    if (QvURLCoder::decode(again, encoded).failed()) std::abort();
    if (again != decoded) std::abort();
    return 0;
}
