/*
 * Builds document text as UTF-16 units in a singly linked list of fixed-size chunks taken from the
 * allocator, then converts it to UTF-8 into a memory writer. Writes append at the tail chunk.
 * Numbers, base64 groups and doubles reserve their room first, and _reserve starts a new chunk
 * when the tail lacks it, so they land whole in one chunk. Plain and escaped text fill each chunk
 * to its end and continue in the next, so a surrogate pair can straddle two chunks. getUTF8Length
 * and storeText detect such a pair and encode it as one character. storeText frees every chunk
 * once converted, and reset frees them without storing.
 */
#include "runtime/Shared/Container/QvXMLTextBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Container/QvXMLText.h"
#include "runtime/Shared/Memory/QvAllocator.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/Strings/QvCRTStrings.h"
#include "runtime/Shared/Strings/QvTextConversion.h"

namespace {

// Free units a number needs before it is formatted in place (its longest text
// and the terminator the formatter writes).
constexpr uint32 kInt32Room = 21;
constexpr uint32 kInt64Room = 36;
// Base64 turns each group of up to three bytes into four units, padded with '='.
constexpr uint32 kBase64GroupUnits = 4;
// The characters that end a run written as it is: the escaped ones and the terminator.
constexpr uint64 kEscapedOrEnd = QvXMLText::kEscapedCharacterBits | 1;
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool endsRun(QvChar character)
{
    // One test for the terminator and the escaped characters alike.
    return character < 64 && ((kEscapedOrEnd >> character) & 1) != 0;
}

// How many of the first `count` units come before the first that ends a run.
uint32 plainUnits(const QvChar* text, uint32 count)
{
    uint32 index = 0;
#if defined(__SSE2__)
    // Eight units a turn: only units below 64 can end a run, so a block without
    // any is plain as a whole, and only a block with some is looked at unit by unit.
    const __m128i largestLow = _mm_set1_epi16(63);
    // Blocks of eight are tested while at least eight units remain within count; the rest goes to
    // the unit-by-unit loop below.
    while (count - index >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + index));
        // Saturating subtraction of 63 gives zero exactly for units of 63 or less. The mask is
        // therefore non-zero when the block holds a unit that could end a run.
        const __m128i low = _mm_cmpeq_epi16(_mm_subs_epu16(units, largestLow), _mm_setzero_si128());
        if (_mm_movemask_epi8(low) != 0) {
            // A block with a low unit but none that ends a run is still passed over whole by this
            // loop.
            for (uint32 end = index + 8; index < end; ++index) {
                if (endsRun(text[index])) return index;
            }
        } else {
            index += 8;
        }
    }
#endif
    while (index < count && !endsRun(text[index])) ++index;
    return index;
}

bool isHighSurrogate(QvChar unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(QvChar unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

char32_t combine(QvChar high, QvChar low)
{
    // Standard UTF-16 decoding: high 0xD800 with low 0xDC00 gives 0x10000.
    return 0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
}

// UTF-8 bytes of the units (chunks hold no zero unit, so the count covers them all).
uint64 utf8LengthOf(const QvChar* text, uint32 units)
{
    return static_cast<uint64>(QvTextConversion::utf8LengthOfUTF16Bounded(text, static_cast<int32>(units), false));
}

// Writes the UTF-8 form of the units (utf8LengthOf bytes); answers the end.
char* encodeUTF8(const QvChar* text, uint32 units, char* out, const char* outEnd)
{
    // An empty span writes nothing. This happens for a chunk that held only the low half of a
    // split pair.
    if (units == 0) return out;
    return out + QvTextConversion::utf16ToUTF8Bounded(out, static_cast<int32>(outEnd - out), text,
                                                      static_cast<int32>(units), false);
}

} // namespace

void QvXMLTextBuffer::reset()
{
    Chunk* chunk = _first;
    while (chunk != nullptr) {
        Chunk* next = chunk->next;
        // Chunks are built with placement new in raw allocator memory, so each is destroyed by
        // hand before its memory is freed.
        chunk->~Chunk();
        qvFree(_allocator, chunk);
        chunk = next;
    }
    _first = nullptr;
    _current = nullptr;
}

int32 QvXMLTextBuffer::_newChunk()
{
    void* memory = qvAllocate(_allocator, kChunkBytes);
    if (memory == nullptr) return QvError::eNoMemory;
    Chunk* chunk = new (memory) Chunk;
    chunk->next = nullptr;
    chunk->used = 0;
    // The first chunk becomes the list head; later ones are linked after the tail.
    if (_current != nullptr)
        _current->next = chunk;
    else
        _first = chunk;
    _current = chunk;
    return QvError::eNoError;
}

int32 QvXMLTextBuffer::_reserve(uint32 units)
{
    // A new chunk is started even when the tail has a few free units, so the reserved units are
    // contiguous; what stays free in the old tail is never used.
    if (_unitsFree() >= units) return QvError::eNoError;
    return _newChunk();
}

int32 QvXMLTextBuffer::writeText(const QvChar* text)
{
    if (text == nullptr) return QvError::eNoError;
    while (*text != 0) {
        const int32 code = _reserve(1);
        if (qvFailed(code)) return code;
        QvChar* out = _writePointer();
        const uint32 room = _unitsFree();
        uint32 copied = 0;
        // Copies as much as fits in the tail chunk, then loops to reserve a fresh chunk for the
        // rest, so a long text may span several chunks.
        while (copied < room && text[copied] != 0) {
            out[copied] = text[copied];
            ++copied;
        }
        _current->used += copied;
        text += copied;
    }
    return QvError::eNoError;
}

int32 QvXMLTextBuffer::writeEscaped(const QvChar* text)
{
    if (text == nullptr) return QvError::eNoError;
    // Without a length, the text is measured up to its terminator.
    return writeEscaped(text, QvCRTStrings::boundedWcsLen(text, UINT32_MAX));
}

int32 QvXMLTextBuffer::writeEscaped(const QvChar* text, uint32 length)
{
    if (text == nullptr) return QvError::eNoError;
    const QvChar* const end = text + length;
    while (text != end && *text != 0) {
        if (QvXMLText::hasEscape(*text)) {
            const int32 code = writeText(QvXMLText::escapeOf(*text));
            if (qvFailed(code)) return code;
            ++text;
            continue;
        }
        // A run of characters written as they are goes in one copy per chunk.
        const int32 code = _reserve(1);
        if (qvFailed(code)) return code;
        // The run is capped by the tail's free units and by the remaining length, so one memcpy
        // never crosses a chunk. A run cut short at the chunk end continues next turn in a new
        // chunk.
        const uint32 run = plainUnits(text, std::min(_unitsFree(), static_cast<uint32>(end - text)));
        std::memcpy(_writePointer(), text, run * sizeof(QvChar));
        _current->used += run;
        text += run;
    }
    return QvError::eNoError;
}

int32 QvXMLTextBuffer::writeInt32(int32 value)
{
    int32 code = _reserve(kInt32Room);
    if (qvFailed(code)) return code;
    code = QvCRTStrings::int32ToDecimal(value, _writePointer(), _unitsFree());
    // Any formatter failure is answered as eBadFormat rather than passed on.
    if (qvFailed(code)) return QvError::eBadFormat;
    // The formatter terminates its text, so its length is found by measuring in place. The
    // terminator is not counted in used, and the next write overwrites it.
    _current->used += QvCRTStrings::boundedWcsLen(_writePointer(), _unitsFree());
    return QvError::eNoError;
}

int32 QvXMLTextBuffer::writeInt64(int64 value)
{
    int32 code = _reserve(kInt64Room);
    if (qvFailed(code)) return code;
    code = QvCRTStrings::int64ToDecimal(value, _writePointer(), _unitsFree());
    if (qvFailed(code)) return QvError::eBadFormat;
    _current->used += QvCRTStrings::boundedWcsLen(_writePointer(), _unitsFree());
    return QvError::eNoError;
}

int32 QvXMLTextBuffer::writeDouble(double value)
{
    QvChar text[QvXMLText::kDoubleTextSize];
    const uint32 length = QvXMLText::formatDouble(value, text);
    if (length == 0) return QvError::eBadFormat;
    // The text goes whole into one chunk; a non-finite value was already refused as eBadFormat.
    const int32 code = _reserve(length + 1);
    if (qvFailed(code)) return code;
    for (uint32 index = 0; index < length; ++index) _current->text[_current->used++] = text[index];
    return QvError::eNoError;
}

int32 QvXMLTextBuffer::writeBase64(const uint8* bytes, uint32 count)
{
    for (uint32 index = 0; index < count; index += 3) {
        const int32 code = _reserve(kBase64GroupUnits);
        if (qvFailed(code)) return code;
        const uint32 left = count - index;
        // Missing bytes of the last group count as zero. One leftover byte yields two characters
        // and "==", and two leftover bytes yield three and "=", so 5 bytes make 8 units.
        const uint32 group = (static_cast<uint32>(bytes[index]) << 16) |
                             (left > 1 ? static_cast<uint32>(bytes[index + 1]) << 8 : 0U) |
                             (left > 2 ? static_cast<uint32>(bytes[index + 2]) : 0U);
        QvChar* out = _writePointer();
        out[0] = static_cast<QvChar>(kBase64Alphabet[(group >> 18) & 0x3F]);
        out[1] = static_cast<QvChar>(kBase64Alphabet[(group >> 12) & 0x3F]);
        out[2] = left > 1 ? static_cast<QvChar>(kBase64Alphabet[(group >> 6) & 0x3F]) : u'=';
        out[3] = left > 2 ? static_cast<QvChar>(kBase64Alphabet[group & 0x3F]) : u'=';
        _current->used += kBase64GroupUnits;
    }
    return QvError::eNoError;
}

bool QvXMLTextBuffer::_endsWithSplitPair(const Chunk& chunk)
{
    // True when the chunk's last unit is a high surrogate and the next chunk opens with its low
    // half.
    return chunk.used > 0 && isHighSurrogate(chunk.text[chunk.used - 1]) && chunk.next != nullptr &&
           chunk.next->used > 0 && isLowSurrogate(chunk.next->text[0]);
}

uint64 QvXMLTextBuffer::getUTF8Length() const
{
    uint64 length = 0;
    bool continuesPair = false;
    for (const Chunk* chunk = _first; chunk != nullptr; chunk = chunk->next) {
        const uint32 skipped = continuesPair ? 1 : 0;
        const bool split = _endsWithSplitPair(*chunk);
        // A split pair is left out of both chunks' ordinary spans. It is counted once as its four
        // UTF-8 bytes, and its low half is skipped at the start of the next chunk.
        const uint32 units = chunk->used - skipped - (split ? 1 : 0);
        length += utf8LengthOf(chunk->text + skipped, units);
        if (split) length += 4;
        continuesPair = split;
    }
    return length;
}

int32 QvXMLTextBuffer::storeText(QvMemWriter& writer, bool zeroTerminated)
{
    const uint64 textLength = getUTF8Length();
    const uint64 storedLength = textLength + (zeroTerminated ? 1 : 0);
    // Readers take counted strings of at most this size.
    if (storedLength > INT32_MAX - 4) return QvError::eTooLong;

    // Every reserved byte is written below: the count, the text and its terminator.
    int32 code = writer.reserveForOverwrite(static_cast<uint32>(4 + storedLength));
    if (qvFailed(code)) return code;
    // The stored count is the text's bytes plus the optional zero byte; the four bytes of the
    // count itself are not included.
    code = writer.writeUInt32(static_cast<uint32>(storedLength));
    if (qvFailed(code)) return code;

    // Text is encoded straight into the reserved space, bounded by the textEnd that getUTF8Length
    // yields. The two loops must therefore split the chunks identically.
    char* out = reinterpret_cast<char*>(writer.getCurrentPointer());
    char* const textEnd = out + textLength;
    bool continuesPair = false;
    Chunk* chunk = _first;
    while (chunk != nullptr) {
        const uint32 skipped = continuesPair ? 1 : 0;
        const bool split = _endsWithSplitPair(*chunk);
        const uint32 units = chunk->used - skipped - (split ? 1 : 0);
        out = encodeUTF8(chunk->text + skipped, units, out, textEnd);
        if (split) {
            const char32_t character = combine(chunk->text[chunk->used - 1], chunk->next->text[0]);
            out += QvTextConversion::encodeUTF8Character(character, out);
        }
        continuesPair = split;

        // Each chunk goes as soon as it is converted.
        Chunk* next = chunk->next;
        chunk->~Chunk();
        qvFree(_allocator, chunk);
        chunk = next;
        // _first follows the loop, so the list never points at a freed chunk while the conversion
        // runs.
        _first = chunk;
    }
    // The buffer is now empty, ready for the next document.
    _current = nullptr;
    // The zero byte sits just after the text and is included in storedLength.
    if (zeroTerminated) *out = 0;
    // The text was filled through a raw pointer, so the writer is moved past it here; writeUInt32
    // already moved past the count.
    return writer.advance(static_cast<uint32>(storedLength), 1);
}
