// libFuzzer target for the Base64 decoder: any text decodes without reading
// past it, and re-encoding what was decoded gives a text that decodes to the
// same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Strings/QvBase64.h"
#include "runtime/Shared/Strings/QvString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    // Two bytes per UTF-16 unit, so the decoder also meets codes above 127.
    std::vector<QvChar> text(size / 2);
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<QvChar>(data[2 * i] | data[2 * i + 1] << 8);

    QvMemBlock decoded;
    const QvChar* first = text.empty() ? u"" : text.data();
    const QvResult result = QvBase64::decode(decoded, first, first + text.size());
    if (result.failed() && result.getCode() != QvError::eBadParameter) std::abort();

    QvString encoded;
    if (QvBase64::encode(encoded, decoded.getData() != nullptr ? decoded.getData() : data, decoded.getSize(), 76)
            .failed()) {
        std::abort();
    }
    QvMemBlock again;
    if (QvBase64::decode(again, encoded).failed() || !again.equals(decoded)) std::abort();
    return 0;
}
