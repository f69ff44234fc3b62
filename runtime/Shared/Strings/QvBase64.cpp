/*
 * Encodes bytes to base64 UTF-16 text and decodes it back, using two tables built at compile time
 * from one alphabet. The first maps each of 128 characters to its 6-bit value, or kInvalid for
 * anything else. The second gives the character pair for every 12-bit value. encode sizes the
 * string once, writes full three-byte groups through the pair table line by line, then pads the
 * one or two bytes left over with '='. decode sizes the block from the text's length and trailing
 * '=', runs a fast four-character loop while the input stays clean, finishes character by
 * character skipping anything outside the alphabet, then shrinks the block to what was written.
 */
#include "runtime/Shared/Strings/QvBase64.h"

#include <array>
#include <cstring>

#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Marks characters outside the alphabet; its high bit is what the fast decode loop tests, since
// valid values stay below 64.
constexpr uint8 kInvalid = 255;

struct DecodingTable
{
    uint8 values[128];

    constexpr DecodingTable() : values()
    {
        for (uint8& value : values) value = kInvalid;
        // Each alphabet character maps to its index, e.g. 'A' to 0 and '/' to 63; every other
        // entry keeps kInvalid.
        for (uint8 i = 0; i < 64; ++i) values[static_cast<uint8>(kAlphabet[i])] = i;
    }
};

constexpr DecodingTable kDecoding;

// The two output characters of every 12-bit value, first one in the low half:
// three input bytes become two lookups and two 32-bit stores.
struct CharacterPairTable
{
    std::array<uint32, 4096> pairs;

    constexpr CharacterPairTable() : pairs()
    {
        for (uint32 value = 0; value < 4096; ++value) {
            const auto first = static_cast<uint32>(static_cast<uint8>(kAlphabet[value >> 6]));
            const auto second = static_cast<uint32>(static_cast<uint8>(kAlphabet[value & 0x3F]));
            pairs[value] = first | second << 16;
        }
    }
};

constexpr CharacterPairTable kCharacterPairs;

// The alphabet starts at '+' (43): lower codes and those above 127 need no lookup.
uint8 valueOf(QvChar c)
{
    // Codes 40 to 42 pass this range test and read kInvalid from the table.
    if (c < 40 || c > 127) return kInvalid;
    return kDecoding.values[c];
}

// Writes the four characters of full groups of three bytes; answers the characters written.
uint64 encodeGroups(const uint8* bytes, uint64 groups, QvChar* text)
{
    static_assert(sizeof(QvChar) * 2 == sizeof(uint32));
    for (uint64 group = 0; group < groups; ++group, bytes += 3, text += 4) {
        const uint32 value = static_cast<uint32>(bytes[0]) << 16 | static_cast<uint32>(bytes[1]) << 8 | bytes[2];
        // The 24-bit value splits into two 12-bit halves of two characters each: bytes 'M','a','n'
        // (0x4D616E) give halves 0x4D6 and 0x16E, written as "TWFu".
        const uint32 high = kCharacterPairs.pairs[value >> 12];
        const uint32 low = kCharacterPairs.pairs[value & 0xFFF];
        std::memcpy(text, &high, sizeof high);
        std::memcpy(text + 2, &low, sizeof low);
    }
    return groups * 4;
}

} // namespace

QvResult QvBase64::encode(QvString& out, const uint8* first, const uint8* end, uint32 lineLength)
{
    if (first == nullptr) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    if (end < first) return QvResult::errorReturned(QvError::ePreconditionFailed, QV_LOCATION);
    out.clear();
    const uint64 byteCount = static_cast<uint64>(end - first);
    if (byteCount == 0) return QvResult(QvError::eNoError);

    // Four characters for every started group of three bytes: 10 bytes give (10 + 2) / 3 * 4 = 16.
    uint64 outputLength = (byteCount + 2) / 3 * 4;
    // Rounds up to a multiple of 4, e.g. lineLength 10 becomes 12; then 16 characters reserve 16 /
    // 12 * 2 = 2 more for one "\r\n".
    const uint64 line = (static_cast<uint64>(lineLength) + 3) & ~uint64{3};
    if (line > 0) outputLength += outputLength / line * 2;
    // The string is already cleared when an output this long is refused.
    if (outputLength >= QvString::kMaxLength) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    QvChar* text = out.getWritableBuffer(static_cast<uint32>(outputLength) + 1);
    // Catches a buffer that could not grow to the asked size.
    if (out.getCapacity() < outputLength + 1) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);

    uint64 written = 0;
    const uint8* bytes = first;
    uint64 groupsLeft = byteCount / 3;
    // A line holds line / 4 groups; a break follows each full line that more output follows.
    const uint64 groupsPerLine = line > 0 ? line / 4 : groupsLeft;
    while (groupsLeft > 0) {
        const uint64 groups = groupsLeft < groupsPerLine ? groupsLeft : groupsPerLine;
        written += encodeGroups(bytes, groups, text + written);
        bytes += groups * 3;
        groupsLeft -= groups;
        if (line > 0 && groups == groupsPerLine && bytes < end) {
            text[written++] = u'\r';
            text[written++] = u'\n';
        }
    }
    const uint64 left = static_cast<uint64>(end - bytes);
    if (left > 0) {
        // One or two leftover bytes: 0xFF alone gives "/w==", 0xFF 0xFF gives "//8=".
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
    // A null pointer yields a null end, so the range overload answers eNullPointer.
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
    // Keeps the largest possible output within the uint32 size passed to resize.
    if ((count + 3) / 4 * 3 > UINT32_MAX) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    // A text of alphabet characters and end padding decodes to exactly this many
    // bytes, so the block is sized once; any other text decodes to fewer.
    uint64 significant = count;
    while (significant > 0 && count - significant < 2 && first[significant - 1] == u'=') --significant;
    // At most two trailing '=' are discounted: "QUI=" leaves 3 significant characters, so 3 / 4 *
    // 3 + 2 = 2 bytes.
    const uint64 expected = significant / 4 * 3 + (significant % 4 == 3 ? 2 : significant % 4 == 2 ? 1 : 0);
    int32 code = out.resize(static_cast<uint32>(expected));
    if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);

    uint8* bytes = out.getData();
    uint32 written = 0;
    const QvChar* c = first;
    // Groups of four alphabet characters at once, until anything else comes.
    while (end - c >= 4) {
        // A character of 128 or more would index past the table, so it leaves the fast loop before
        // any lookup.
        if ((c[0] | c[1] | c[2] | c[3]) >= 128) break;
        const uint32 v0 = kDecoding.values[c[0]], v1 = kDecoding.values[c[1]];
        const uint32 v2 = kDecoding.values[c[2]], v3 = kDecoding.values[c[3]];
        // '=' and any other non-alphabet character end the fast loop here, leaving the rest to the
        // skipping loop.
        if ((v0 | v1 | v2 | v3) & 0x80) break;
        const uint32 group = v0 << 18 | v1 << 12 | v2 << 6 | v3;
        bytes[written] = static_cast<uint8>(group >> 16);
        bytes[written + 1] = static_cast<uint8>(group >> 8);
        bytes[written + 2] = static_cast<uint8>(group);
        written += 3;
        c += 4;
    }
    uint32 group = 0;
    int pending = 0;
    // The fast loop stops on a group boundary, so group and pending start empty here.
    for (; c < end && *c != u'='; ++c) {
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
        // Two characters carry 12 bits; the top 8 are the byte.
        bytes[written++] = static_cast<uint8>(group >> 4);
    } else if (pending == 3) {
        // Three characters carry 18 bits, the top 16 giving two bytes.
        bytes[written++] = static_cast<uint8>(group >> 10);
        bytes[written++] = static_cast<uint8>(group >> 2);
    }

    // Shrinks to the bytes actually written, fewer than expected when characters were skipped.
    code = out.resize(written);
    if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);
    if (pending == 1) return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    return QvResult(QvError::eNoError);
}
