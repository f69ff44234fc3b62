#include "runtime/Shared/Strings/QvBase64.h"

#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8 kInvalid = 255;

struct DecodingTable
{
    uint8 values[128];

    constexpr DecodingTable() : values()
    {
        for (uint8& value : values) value = kInvalid;
        for (uint8 i = 0; i < 64; ++i) values[static_cast<uint8>(kAlphabet[i])] = i;
    }
};

constexpr DecodingTable kDecoding;

// The alphabet starts at '+' (43): lower codes and those above 127 need no lookup.
uint8 valueOf(QvChar c)
{
    if (c < 40 || c > 127) return kInvalid;
    return kDecoding.values[c];
}

} // namespace

QvResult QvBase64::encode(QvString& out, const uint8* first, const uint8* end, uint32 lineLength)
{
    if (first == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    if (end < first) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    out.clear();
    const uint64 byteCount = static_cast<uint64>(end - first);
    if (byteCount == 0) return QvResult(QvError::eNoError);

    uint64 outputLength = (byteCount + 2) / 3 * 4;
    const uint64 line = (static_cast<uint64>(lineLength) + 3) & ~uint64{3};
    if (line > 0) outputLength += outputLength / line * 2;
    if (outputLength >= QvString::kMaxLength) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    QvChar* text = out.getWritableBuffer(static_cast<uint32>(outputLength) + 1);
    if (out.getCapacity() < outputLength + 1) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);

    uint64 written = 0;
    uint64 onLine = 0;
    const uint8* bytes = first;
    uint64 left = byteCount;
    while (left >= 3) {
        const uint32 group = static_cast<uint32>(bytes[0]) << 16 | static_cast<uint32>(bytes[1]) << 8 | bytes[2];
        text[written++] = static_cast<QvChar>(kAlphabet[group >> 18]);
        text[written++] = static_cast<QvChar>(kAlphabet[(group >> 12) & 0x3F]);
        text[written++] = static_cast<QvChar>(kAlphabet[(group >> 6) & 0x3F]);
        text[written++] = static_cast<QvChar>(kAlphabet[group & 0x3F]);
        bytes += 3;
        left -= 3;
        onLine += 4;
        if (line > 0 && onLine >= line && left > 0) {
            text[written++] = u'\r';
            text[written++] = u'\n';
            onLine = 0;
        }
    }
    if (left > 0) {
        const uint32 group = static_cast<uint32>(bytes[0]) << 16 | (left == 2 ? static_cast<uint32>(bytes[1]) << 8 : 0);
        text[written++] = static_cast<QvChar>(kAlphabet[group >> 18]);
        text[written++] = static_cast<QvChar>(kAlphabet[(group >> 12) & 0x3F]);
        text[written++] = left == 2 ? static_cast<QvChar>(kAlphabet[(group >> 6) & 0x3F]) : u'=';
        text[written++] = u'=';
    }
    text[written] = 0;
    out.setLength(static_cast<int32>(written));
    return QvResult(QvError::eNoError);
}

QvResult QvBase64::encode(QvString& out, const uint8* bytes, uint32 byteCount, uint32 lineLength)
{
    const uint8* end = bytes != nullptr ? bytes + byteCount : nullptr;
    return encode(out, bytes, end, lineLength);
}

QvResult QvBase64::decode(QvMemBlock& out, const QvString& text)
{
    return decode(out, text.getText(), static_cast<int32>(text.getLength()));
}

QvResult QvBase64::decode(QvMemBlock& out, const QvChar* text, int32 count)
{
    if (text == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    std::size_t length = 0;
    if (count < 0) {
        while (text[length] != 0) ++length;
    } else {
        length = static_cast<std::size_t>(count);
    }
    return decode(out, text, text + length);
}

QvResult QvBase64::decode(QvMemBlock& out, const QvChar* first, const QvChar* end)
{
    if (first == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    if (end < first) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    const uint64 count = static_cast<uint64>(end - first);
    const uint64 capacity = (count + 3) / 4 * 3;
    if (capacity > UINT32_MAX) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    int32 code = out.resize(static_cast<uint32>(capacity));
    if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);

    uint8* bytes = out.getData();
    uint32 written = 0;
    uint32 group = 0;
    int pending = 0;
    for (const QvChar* c = first; c < end && *c != u'='; ++c) {
        const uint8 value = valueOf(*c);
        if (value == kInvalid) continue;
        group = group << 6 | value;
        if (++pending == 4) {
            bytes[written++] = static_cast<uint8>(group >> 16);
            bytes[written++] = static_cast<uint8>(group >> 8);
            bytes[written++] = static_cast<uint8>(group);
            group = 0;
            pending = 0;
        }
    }
    // The unused low bits of a short group are not checked.
    if (pending == 2) {
        bytes[written++] = static_cast<uint8>(group >> 4);
    } else if (pending == 3) {
        bytes[written++] = static_cast<uint8>(group >> 10);
        bytes[written++] = static_cast<uint8>(group >> 2);
    }

    code = out.resize(written);
    if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);
    if (pending == 1) return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    return QvResult(QvError::eNoError);
}
