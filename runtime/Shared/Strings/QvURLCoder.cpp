/*
 * Percent-encodes a wide string over its UTF-8 bytes, and decodes such text back into a wide
 * string. encode converts the input to UTF-8, then writes each byte as itself or as '%' plus two
 * lowercase hex digits, using a table built at compile time. decode gathers bytes from escapes,
 * '+' and literal characters into a scratch store, then hands them to the output as UTF-8. When
 * the input is secure, the output is marked secure too, and so is decode's scratch store.
 */
#include "runtime/Shared/Strings/QvURLCoder.h"

#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Strings/QvTextConversion.h"
#include "runtime/Shared/Strings/QvUTF8String.h"

namespace {

// Lowercase, so encode writes "%2f", while hexValue accepts either case when decoding.
constexpr char kHexDigits[] = "0123456789abcdef";

// What each ASCII byte becomes: itself when unreserved, else '%' (the encoder
// then adds the byte's hex digits; '%' itself maps to '%' too).
struct EncodingTable
{
    char entries[128];

    constexpr EncodingTable() : entries()
    {
        for (int byte = 0; byte < 128; ++byte) {
            const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                    (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' ||
                                    byte == '!' || byte == '\'' || byte == '(' || byte == ')' || byte == '*';
            entries[byte] = unreserved ? static_cast<char>(byte) : '%';
        }
    }
};

constexpr EncodingTable kEncoding;

int hexValue(QvChar c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

} // namespace

QvResult QvURLCoder::encode(QvString& out, const QvString& in)
{
    QvUTF8String bytes;
    const QvResult converted = bytes.assign(in);
    if (converted.failed()) return QvResult::errorReturned(converted, QV_LOCATION);

    out.clear();
    if (in.isSecure()) out.setSecure(true);
    // Each byte takes at most 3 units ('%' plus two digits), so 3 per byte bounds the output; the
    // extra unit holds the terminator.
    const uint64 room = static_cast<uint64>(bytes.getNumBytes()) * 3;
    if (room >= QvString::kMaxLength) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    QvChar* text = out.getWritableBuffer(static_cast<uint32>(room) + 1);
    // The capacity is checked before any unit is written, so the loop below can write up to room +
    // 1 units without further tests.
    if (out.getCapacity() < room + 1) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);

    uint32 written = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.getText());
    for (int32 i = 0; i < bytes.getNumBytes(); ++i) {
        const unsigned char byte = data[i];
        // Bytes from 0x80 up are always escaped: é, whose UTF-8 form is C3 A9, becomes "%c3%a9".
        const char entry = byte < 0x80 ? kEncoding.entries[byte] : '%';
        text[written++] = static_cast<QvChar>(entry);
        if (entry == '%') {
            // The high nibble gives the first digit and the low nibble the second: a space, 0x20,
            // gives "%20".
            text[written++] = static_cast<QvChar>(kHexDigits[byte >> 4]);
            text[written++] = static_cast<QvChar>(kHexDigits[byte & 0x0F]);
        }
    }
    text[written] = 0;
    out.setLength(static_cast<int32>(written));
    return QvResult(QvError::eNoError);
}

QvResult QvURLCoder::decode(QvString& out, const QvString& in)
{
    const uint32 length = in.getLength();
    const QvChar* text = in.getText();
    // At most 3 bytes per unit (a character outside ASCII keeps its UTF-8 form).
    QvMemStore bytes;
    bytes.setSecure(in.isSecure());
    const uint64 room = static_cast<uint64>(length) * 3 + 1;
    if (room > UINT32_MAX) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    const int32 code = bytes.resize(static_cast<uint32>(room));
    if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);

    char* data = reinterpret_cast<char*>(bytes.getData());
    uint32 written = 0;
    for (uint32 i = 0; i < length;) {
        const QvChar c = text[i];
        // The escape needs two units after the '%'. A trailing "%4" or a "%zz" fails this test and
        // is copied literally by the ASCII branch.
        if (c == u'%' && length - i > 2 && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            data[written++] = static_cast<char>(hexValue(text[i + 1]) << 4 | hexValue(text[i + 2]));
            i += 3;
        } else if (c == u'+') {
            data[written++] = ' ';
            ++i;
        } else if (c < 0x80) {
            data[written++] = static_cast<char>(c); // includes a "%" that starts no escape
            ++i;
        } else {
            // A character outside ASCII stands for itself: its UTF-8 form (a
            // surrogate pair as one character, a lone surrogate as U+FFFD).
            char32_t codePoint = c;
            uint32 units = 1;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                // For the pair D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                codePoint = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                units = 2;
            }
            written += static_cast<uint32>(QvTextConversion::encodeUTF8Character(codePoint, data + written));
            i += units;
        }
    }
    // The terminator uses the one byte reserved beyond 3 per unit.
    data[written] = 0;
    if (in.isSecure()) out.setSecure(true);
    // Escapes can yield any byte value, so the bytes handed over need not be well-formed UTF-8.
    return out.assignUTF8(data, static_cast<int32>(written));
}
