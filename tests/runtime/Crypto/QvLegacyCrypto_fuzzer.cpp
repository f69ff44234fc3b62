// libFuzzer target for the encrypted-entry cipher layer: stored values come from
// the registry, so any bytes, as a block or as a Base64 text, must fail cleanly
// (or, by a 2^-128 chance, decrypt) without touching memory outside them.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "runtime/Crypto/QvLegacyCrypto.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Strings/QvString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    static const std::shared_ptr<QvLegacyCrypto> crypto = [] {
        std::shared_ptr<QvLegacyCrypto> made;
        if (QvLegacyCrypto::create(u"fuzzing key", made).failed()) std::abort();
        return made;
    }();

    QvMemBlock plain("kept", 4);
    const QvResult bytes = crypto->decryptBytes(plain, data, static_cast<uint32>(size));
    if (bytes.failed() && (plain.getSize() != 4 || !plain.equals(QvMemBlock("kept", 4)))) std::abort();

    QvString text;
    QvChar* buffer = text.getWritableBuffer(static_cast<uint32>(size) + 1);
    for (size_t i = 0; i < size; ++i) buffer[i] = data[i];
    text.setLength(static_cast<int32>(size));
    QvString out(u"kept");
    const QvResult string = crypto->decryptString(out, text);
    if (string.failed() && !(out == u"kept")) std::abort();
    return 0;
}
