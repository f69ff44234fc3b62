#include "runtime/Shared/Strings/QvTextConversion.h"
#include "runtime/Shared/Strings/QvUtf8BlockCount.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// AVX2 code is built beside the baseline (QvUtf8BlockCountAvx2.cpp) and chosen at
// run time.
#if defined(__x86_64__) && defined(__GNUC__)
#define QV_TEXT_AVX2 1
#else
#define QV_TEXT_AVX2 0
#endif

namespace QvTextConversion {

namespace {

constexpr std::size_t kNoLimit = SIZE_MAX;

std::size_t toLimit(int32 limit)
{
    return limit < 0 ? kNoLimit : static_cast<std::size_t>(limit);
}

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

bool isHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool isSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}

// One character from at most `available` bytes (at least 1); `used` gets its length.
// Every form, the malformed ones too.
[[gnu::noinline]] char32_t decodeAnyAt(const unsigned char* bytes, std::size_t available, std::size_t& used)
{
    const unsigned char lead = bytes[0];
    used = 1;
    if (lead < 0x80) return lead;

    int needed = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if (lead >= 0xC0 && lead <= 0xDF) {
        needed = 1;
        value = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        value = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        needed = 3;
        value = lead & 0x07;
        smallest = 0x10000;
    } else {
        // Old 5- and 6-byte leads swallow their continuation bytes; a stray
        // continuation byte, 0xFE or 0xFF swallows every one that follows.
        std::size_t maxSkipped = kNoLimit;
        if (lead >= 0xF8 && lead <= 0xFB) maxSkipped = 4;
        else if (lead == 0xFC || lead == 0xFD) maxSkipped = 5;
        while (used < available && used - 1 < maxSkipped && isContinuation(bytes[used])) ++used;
        return kReplacementCharacter;
    }

    int got = 0;
    while (got < needed && used < available && isContinuation(bytes[used])) {
        value = (value << 6) | (bytes[used] & 0x3F);
        ++used;
        ++got;
    }
    if (got < needed) return kReplacementCharacter;
    if (value < smallest || isSurrogate(value) || value > 0x10FFFF) return kReplacementCharacter;
    return value;
}

// The same, with the well-formed two- to four-byte forms decoded inline.
[[gnu::always_inline]] inline char32_t decodeAt(const unsigned char* bytes, std::size_t available, std::size_t& used)
{
    const unsigned char lead = bytes[0];
    if (lead < 0x80) {
        used = 1;
        return lead;
    }
    // Each continuation byte is looked at only after the one before it continued the form.
    if ((lead & 0xE0) == 0xC0 && available >= 2 && isContinuation(bytes[1])) {
        const char32_t value = (char32_t{lead} & 0x1F) << 6 | (bytes[1] & 0x3F);
        if (value >= 0x80) {
            used = 2;
            return value;
        }
    } else if ((lead & 0xF0) == 0xE0 && available >= 3 && isContinuation(bytes[1]) && isContinuation(bytes[2])) {
        const char32_t value = (char32_t{lead} & 0x0F) << 12 | (char32_t{bytes[1]} & 0x3F) << 6 | (bytes[2] & 0x3F);
        if (value >= 0x800 && !isSurrogate(value)) {
            used = 3;
            return value;
        }
    } else if ((lead & 0xF8) == 0xF0 && available >= 4 && isContinuation(bytes[1]) && isContinuation(bytes[2]) &&
               isContinuation(bytes[3])) {
        const char32_t value = (char32_t{lead} & 0x07) << 18 | (char32_t{bytes[1]} & 0x3F) << 12 |
                               (char32_t{bytes[2]} & 0x3F) << 6 | (bytes[3] & 0x3F);
        if (value >= 0x10000 && value <= 0x10FFFF) {
            used = 4;
            return value;
        }
    }
    return decodeAnyAt(bytes, available, used);
}

constexpr uint64 kHighBits8 = 0x8080808080808080ULL;
constexpr uint64 kOnes8 = 0x0101010101010101ULL;
constexpr uint64 kHighBits16 = 0x8000800080008000ULL;
constexpr uint64 kOnes16 = 0x0001000100010001ULL;

// Whole words are read only up to a limit that counts the input's own bytes: a
// text measured only by its terminator may end inside the next word.
bool isBounded(std::size_t limit)
{
    return limit != kNoLimit;
}

// Eight ASCII bytes, none of them zero.
bool isAsciiWord(const unsigned char* bytes)
{
    uint64 word;
    std::memcpy(&word, bytes, sizeof word);
    return ((word | ((word - kOnes8) & ~word)) & kHighBits8) == 0;
}

// Four UTF-16 units below 0x80, none of them zero.
bool isAsciiUnits(const QvChar* units)
{
    uint64 word;
    std::memcpy(&word, units, sizeof word);
    return (word & 0xFF80FF80FF80FF80ULL) == 0 && ((word - kOnes16) & ~word & kHighBits16) == 0;
}

#if defined(__SSE2__)
__m128i loadUnits(const QvChar* units)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(units));
}

// Eight UTF-16 units below 0x80, none of them zero.
bool isAsciiBlock(__m128i units)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80))), zero);
    return _mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi16(units, zero), ascii)) == 0xFFFF;
}
#endif

// The end of the run of nonzero ASCII units from `index` on, looked at in whole
// blocks only, up to `end`.
std::size_t asciiUnitRunEnd(const QvChar* text, std::size_t index, std::size_t end)
{
#if defined(__SSE2__)
    while (end - index >= 8 && isAsciiBlock(loadUnits(text + index))) index += 8;
#endif
    while (end - index >= 4 && isAsciiUnits(text + index)) index += 4;
    return index;
}

// The bytes from `position` on that lie in ASCII words, up to `end`: their count.
std::size_t asciiWordRun(const unsigned char* input, std::size_t position, std::size_t end)
{
    const std::size_t start = position;
    while (end - position >= 8 && isAsciiWord(input + position)) position += 8;
    return position - start;
}

// The UTF-8 form of the unit at text[index]: its byte length, the code point
// and the units it takes (2 for a valid surrogate pair).
inline int32 measureUnit(const QvChar* text, std::size_t index, std::size_t unitCount, char32_t& codePoint,
                         std::size_t& unitsUsed)
{
    const char32_t unit = text[index];
    unitsUsed = 1;
    codePoint = unit;
    if (unit < 0x80) return 1;
    if (unit < 0x800) return 2;
    if (isHighSurrogate(unit) && index + 1 < unitCount && isLowSurrogate(text[index + 1])) {
        codePoint = 0x10000 + ((unit - 0xD800) << 10) + (text[index + 1] - 0xDC00);
        unitsUsed = 2;
        return 4;
    }
    if (isSurrogate(unit)) codePoint = kReplacementCharacter;
    return 3;
}

} // namespace

char32_t decodeUTF8Character(const char* bytes, int32 byteLimit, int32* consumed)
{
    std::size_t used = 0;
    char32_t codePoint = kReplacementCharacter;
    if (byteLimit != 0) codePoint = decodeAt(reinterpret_cast<const unsigned char*>(bytes), toLimit(byteLimit), used);
    if (consumed != nullptr) *consumed = static_cast<int32>(used);
    return codePoint;
}

int32 encodeUTF8Character(char32_t codePoint, char* out)
{
    if (isSurrogate(codePoint) || codePoint > 0x10FFFF) codePoint = kReplacementCharacter;
    unsigned char form[4];
    int32 length = 0;
    if (codePoint < 0x80) {
        form[length++] = static_cast<unsigned char>(codePoint);
    } else if (codePoint < 0x800) {
        form[length++] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
        form[length++] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        form[length++] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
        form[length++] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        form[length++] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    } else {
        form[length++] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
        form[length++] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
        form[length++] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
        form[length++] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
    }
    if (out != nullptr) {
        for (int32 i = 0; i < length; ++i) out[i] = static_cast<char>(form[i]);
    }
    return length;
}

namespace {

// Where decoded UTF-16 goes: into an output of `usable` units (Store), or only counted.
template <bool Store>
class UnitWriter
{
public:
    // Counts without storing.
    UnitWriter() requires(!Store) = default;
    UnitWriter(QvChar* out, std::size_t usable) requires Store : _out(out), _usable(usable) {}

    bool hasRoom(std::size_t units) const { return _usable - _written >= units; }
    std::size_t room() const { return _usable - _written; }
    std::size_t written() const { return _written; }

    void put(char32_t unit)
    {
        if constexpr (Store) _out[_written] = static_cast<QvChar>(unit);
        ++_written;
    }
    // A code point above U+FFFF as its surrogate pair.
    void putPair(char32_t codePoint)
    {
        if constexpr (Store) {
            _out[_written] = static_cast<QvChar>(0xD800 | ((codePoint - 0x10000) >> 10));
            _out[_written + 1] = static_cast<QvChar>(0xDC00 | (codePoint & 0x3FF));
        }
        _written += 2;
    }
    void putAscii(const unsigned char* bytes, std::size_t count)
    {
        if constexpr (Store) {
            for (std::size_t index = 0; index < count; ++index) _out[_written + index] = bytes[index];
        }
        _written += count;
    }

private:
    QvChar* _out = nullptr;
    std::size_t _usable = SIZE_MAX;
    std::size_t _written = 0;
};

// Decodes the well-formed characters from input[position] on while four bytes can
// be read and the writer has room for a pair, and stops before anything else (a
// malformed or zero byte, the input's last three bytes). Each form is told by one
// mask over a 32-bit read; decodeAt gives the same result for every form taken here.
// Answers the new position.
template <typename Writer>
[[gnu::always_inline]] inline std::size_t decodeWellFormedRun(const unsigned char* input, std::size_t position,
                                                              std::size_t limit, Writer& writer)
{
    while (limit - position >= 4 && writer.hasRoom(2)) {
        uint32 word;
        std::memcpy(&word, input + position, sizeof word);
        if ((word & 0x80) == 0) {
            if ((word & 0xFF) == 0) break;
            const std::size_t run = asciiWordRun(input, position, position + std::min(limit - position, writer.room()));
            if (run == 0) {
                // A short run: the ASCII bytes of this word up to a zero or other byte.
                std::size_t taken = 0;
                do {
                    writer.put(word & 0x7F);
                    word >>= 8;
                    ++taken;
                } while (taken < 4 && (word & 0x80) == 0 && (word & 0xFF) != 0 && writer.hasRoom(1));
                position += taken;
            } else {
                writer.putAscii(input + position, run);
                position += run;
            }
        } else if ((word & 0xC0E0) == 0x80C0) {
            // A run of two-byte forms (Latin, Greek, Cyrillic) stays in this loop.
            do {
                const char32_t value = (word & 0x1F) << 6 | (word >> 8 & 0x3F);
                if (value < 0x80) return position;
                writer.put(value);
                position += 2;
                if (limit - position < 4 || !writer.hasRoom(2)) return position;
                std::memcpy(&word, input + position, sizeof word);
            } while ((word & 0xC0E0) == 0x80C0);
        } else if ((word & 0xC0C0F0) == 0x8080E0) {
            // A run of three-byte forms (CJK) stays in this loop.
            do {
                const char32_t value = (word & 0x0F) << 12 | (word >> 8 & 0x3F) << 6 | (word >> 16 & 0x3F);
                if (value < 0x800 || isSurrogate(value)) return position;
                writer.put(value);
                position += 3;
                if (limit - position < 4 || !writer.hasRoom(2)) return position;
                std::memcpy(&word, input + position, sizeof word);
            } while ((word & 0xC0C0F0) == 0x8080E0);
        } else if ((word & 0xC0C0C0F8) == 0x808080F0) {
            const char32_t value =
                (word & 0x07) << 18 | (word >> 8 & 0x3F) << 12 | (word >> 16 & 0x3F) << 6 | (word >> 24 & 0x3F);
            if (value < 0x10000 || value > 0x10FFFF) break;
            writer.putPair(value);
            position += 4;
        } else {
            break;
        }
    }
    return position;
}

// Decodes up to the input's terminator or the limit, or until the writer is full;
// a pair is written whole or not at all. With wordReads the limit is the input's
// length and whole words below it may be read. The writer is taken and handed
// back by value, so that its count stays in a register.
template <typename Writer>
Writer decodeUTF8(const unsigned char* input, std::size_t limit, bool wordReads, Writer writer)
{
    std::size_t position = 0;
    for (;;) {
        if (wordReads) position = decodeWellFormedRun(input, position, limit, writer);
        if (!writer.hasRoom(1) || position >= limit || input[position] == 0) break;
        std::size_t used = 0;
        const char32_t codePoint = decodeAt(input + position, limit - position, used);
        if (codePoint > 0xFFFF) {
            if (!writer.hasRoom(2)) break;
            writer.putPair(codePoint);
        } else {
            writer.put(codePoint);
        }
        position += used;
    }
    return writer;
}

// UTF-16 units of the input up to its terminator or the limit.
int32 countUTF16Units(const unsigned char* input, std::size_t limit, bool wordReads, bool terminate)
{
    const UnitWriter<false> counter = decodeUTF8(input, limit, wordReads, UnitWriter<false>());
    return static_cast<int32>(counter.written()) + (terminate ? 1 : 0);
}

} // namespace

int32 utf16LengthOfUTF8(const char* bytes, int32 byteLimit, bool terminate)
{
    if (bytes == nullptr) return 0;
    const std::size_t limit = toLimit(byteLimit);
    return countUTF16Units(reinterpret_cast<const unsigned char*>(bytes), limit, isBounded(limit), terminate);
}

namespace {

bool isLeadFrom(unsigned char byte, unsigned char smallest)
{
    return byte >= smallest && byte < 0xF8;
}

// Whether the continuation byte at input[position] is taken by the form a lead
// before it starts: a lead C0-F7 takes the continuation bytes that follow it
// without a break, up to the count its form has (1, 2 or 3).
bool isTakenContinuation(const unsigned char* input, std::size_t position)
{
    if (position >= 1 && isLeadFrom(input[position - 1], 0xC0)) return true;
    if (position >= 2 && isLeadFrom(input[position - 2], 0xE0) && isContinuation(input[position - 1])) return true;
    return position >= 3 && isLeadFrom(input[position - 3], 0xF0) && isContinuation(input[position - 2]) &&
           isContinuation(input[position - 1]);
}

// The byte-lane operations of one vector width for the bound's block loop. Lanes
// hold flags, 0 or 0xFF; compares treat the bytes as signed.
#if defined(__SSE2__)
struct Sse2Lanes
{
    using Vector = __m128i;
    static constexpr std::size_t kWidth = 16;

    static Vector zero() { return _mm_setzero_si128(); }
    static Vector load(const unsigned char* bytes) { return _mm_loadu_si128(reinterpret_cast<const Vector*>(bytes)); }
    static Vector splat(signed char value) { return _mm_set1_epi8(value); }
    static Vector less(Vector left, Vector right) { return _mm_cmplt_epi8(left, right); }
    static Vector greater(Vector left, Vector right) { return _mm_cmpgt_epi8(left, right); }
    static Vector both(Vector left, Vector right) { return _mm_and_si128(left, right); }
    static Vector either(Vector left, Vector right) { return _mm_or_si128(left, right); }
    static Vector minus(Vector left, Vector right) { return _mm_sub_epi8(left, right); }
    // The lanes moved up by Count bytes, the last ones of the block before coming in.
    template <int Count>
    static Vector before(Vector current, Vector previous)
    {
        return _mm_or_si128(_mm_slli_si128(current, Count), _mm_srli_si128(previous, 16 - Count));
    }
    static std::size_t sum(Vector lanes)
    {
        const Vector sums = _mm_sad_epu8(lanes, zero());
        return static_cast<std::size_t>(_mm_cvtsi128_si64(sums) + _mm_extract_epi16(sums, 4));
    }
};
#endif

#if defined(__SSE2__)
std::size_t countSse2Blocks(const unsigned char* input, std::size_t byteCount, std::size_t& taken,
                            std::size_t& pairs)
{
    return countBlocks<Sse2Lanes>(input, byteCount, taken, pairs);
}
#endif

#if QV_TEXT_AVX2
bool hasAvx2()
{
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
}
#endif

} // namespace

// Each character the decoder makes starts at a byte that no form before it takes:
// every byte but the continuation bytes a lead takes (other continuation bytes are
// counted as if each started a character), plus one unit for each lead F0-F7 (a
// pair at the most).
uint32 utf16LengthBoundOfUTF8(const char* bytes, uint32 byteCount)
{
    if (bytes == nullptr) return 0;
    const auto* input = reinterpret_cast<const unsigned char*>(bytes);
    std::size_t taken = 0;
    std::size_t pairs = 0;
    std::size_t position = 0;
    // The blocks first; the bytes after them look back at the input itself.
#if QV_TEXT_AVX2
    position = hasAvx2() ? countAvx2Blocks(input, byteCount, taken, pairs)
                         : countSse2Blocks(input, byteCount, taken, pairs);
#elif defined(__SSE2__)
    position = countSse2Blocks(input, byteCount, taken, pairs);
#endif
    for (; position < byteCount; ++position) {
        const unsigned char byte = input[position];
        if (isLeadFrom(byte, 0xF0)) ++pairs;
        if (isContinuation(byte) && isTakenContinuation(input, position)) ++taken;
    }
    return static_cast<uint32>(byteCount - taken + pairs);
}

int32 utf8ToUTF16(QvChar* out, const char* bytes, int32 outSize, bool terminate)
{
    if (bytes == nullptr) return 0;
    // Measuring: a positive size is the byte limit; 0 measures the whole input
    // like -1 (a byte limit of 0 would always answer an empty text).
    // The output size only limits the bytes looked at: the input may end before it.
    if (out == nullptr || outSize <= 0) {
        return countUTF16Units(reinterpret_cast<const unsigned char*>(bytes), outSize > 0 ? toLimit(outSize) : kNoLimit,
                               false, terminate);
    }
    return utf8ToUTF16Bounded(out, outSize, bytes, -1, terminate);
}

int32 utf8ToUTF16Bounded(QvChar* out, int32 outSize, const char* bytes, int32 byteLimit, bool terminate)
{
    if (out == nullptr || outSize < 1) return 0;
    const std::size_t usable = static_cast<std::size_t>(outSize - (terminate ? 1 : 0));
    UnitWriter<true> writer(out, usable);
    if (bytes != nullptr) {
        const std::size_t limit = toLimit(byteLimit);
        writer = decodeUTF8(reinterpret_cast<const unsigned char*>(bytes), limit, isBounded(limit), writer);
    }
    const std::size_t written = writer.written();
    if (terminate) out[written] = 0;
    return static_cast<int32>(written) + (terminate ? 1 : 0);
}

int32 utf8LengthOfUTF16(const QvChar* text, bool terminate)
{
    return utf8LengthOfUTF16Bounded(text, -1, terminate);
}

int32 utf8LengthOfUTF16Bounded(const QvChar* text, int32 unitCount, bool terminate)
{
    if (text == nullptr) return 0;
    const std::size_t count = toLimit(unitCount);
    std::size_t bytes = 0;
    std::size_t index = 0;
    for (;;) {
        if (isBounded(count) && index < count && text[index] < 0x80) {
            const std::size_t start = index;
            index = asciiUnitRunEnd(text, index, count);
            bytes += index - start;
        }
        if (index >= count || text[index] == 0) break;
        char32_t codePoint = 0;
        std::size_t unitsUsed = 0;
        bytes += static_cast<std::size_t>(measureUnit(text, index, count, codePoint, unitsUsed));
        index += unitsUsed;
    }
    return static_cast<int32>(bytes) + (terminate ? 1 : 0);
}

int32 utf16ToUTF8(char* out, const QvChar* text, int32 outSize, bool terminate)
{
    if (text == nullptr) return 0;
    if (out == nullptr || outSize <= 0) return utf8LengthOfUTF16(text, terminate);
    return utf16ToUTF8Bounded(out, outSize, text, -1, terminate);
}

namespace {

// Units whose UTF-8 form has two bytes, and units that are whole three-byte
// characters (no surrogate).
bool isTwoByteUnit(char32_t unit)
{
    return unit >= 0x80 && unit < 0x800;
}

bool isThreeByteUnit(char32_t unit)
{
    return unit >= 0x800 && !isSurrogate(unit);
}

void putTwoByteForm(char* form, char32_t unit)
{
    form[0] = static_cast<char>(0xC0 | (unit >> 6));
    form[1] = static_cast<char>(0x80 | (unit & 0x3F));
}

void putThreeByteForm(char* form, char32_t codePoint)
{
    form[0] = static_cast<char>(0xE0 | (codePoint >> 12));
    form[1] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    form[2] = static_cast<char>(0x80 | (codePoint & 0x3F));
}

// The four bytes of the character a surrogate pair holds.
void putFourByteForm(char* form, char32_t high, char32_t low)
{
    const char32_t codePoint = 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
    form[0] = static_cast<char>(0xF0 | (codePoint >> 18));
    form[1] = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    form[2] = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    form[3] = static_cast<char>(0x80 | (codePoint & 0x3F));
}

// Converts text[index..end) while it lasts, without checking the room: the
// caller leaves three bytes of room per unit, the most any unit takes. Stops
// early at a zero unit and at a high surrogate whose pair would end past `end`
// (the checked path takes it). Moves index and written; answers whether it
// stopped at a zero unit.
bool convertWithRoom(char* out, std::size_t& written, const QvChar* text, std::size_t& index, std::size_t end,
                     bool wordReads)
{
    while (index < end) {
        const char32_t unit = text[index];
        if (unit < 0x80) {
            if (unit == 0) return true;
            out[written++] = static_cast<char>(unit);
            ++index;
            // A run of ASCII goes whole blocks a turn; a lone unit between other
            // characters (emoji separated by spaces) costs no word read.
            if (wordReads && index < end && text[index] < 0x80) {
#if defined(__SSE2__)
                // Eight units a turn, each unit's low byte kept.
                for (__m128i units; end - index >= 8 && isAsciiBlock(units = loadUnits(text + index));) {
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + written), _mm_packus_epi16(units, units));
                    index += 8;
                    written += 8;
                }
#endif
                while (end - index >= 4 && isAsciiUnits(text + index)) {
                    for (std::size_t next = 0; next < 4; ++next) out[written + next] = static_cast<char>(text[index + next]);
                    index += 4;
                    written += 4;
                }
            }
        } else if (unit < 0x800) {
            // A run of two-byte forms (Latin, Greek, Cyrillic) stays in this loop.
            do {
                putTwoByteForm(out + written, text[index]);
                written += 2;
                index += 1;
            } while (index < end && isTwoByteUnit(text[index]));
        } else if (isHighSurrogate(unit)) {
            if (index + 1 >= end) return false;
            if (isLowSurrogate(text[index + 1])) {
                putFourByteForm(out + written, unit, text[index + 1]);
                written += 4;
                index += 2;
            } else {
                // An unpaired surrogate becomes U+FFFD.
                putThreeByteForm(out + written, kReplacementCharacter);
                written += 3;
                index += 1;
            }
        } else {
            putThreeByteForm(out + written, isSurrogate(unit) ? kReplacementCharacter : unit);
            written += 3;
            index += 1;
            // A run of three-byte forms (CJK) stays in this loop.
            while (index < end && isThreeByteUnit(text[index])) {
                putThreeByteForm(out + written, text[index]);
                written += 3;
                index += 1;
            }
        }
    }
    return false;
}

} // namespace

int32 utf16ToUTF8Bounded(char* out, int32 outSize, const QvChar* text, int32 unitCount, bool terminate)
{
    if (out == nullptr || outSize < 1) return 0;
    const std::size_t usable = static_cast<std::size_t>(outSize - (terminate ? 1 : 0));
    std::size_t written = 0;
    if (text != nullptr) {
        const std::size_t count = toLimit(unitCount);
        const bool wordReads = isBounded(count);
        std::size_t index = 0;
        while (index < count) {
            // Most of a text converts where its forms surely fit; the checked
            // path below takes the characters near the end of the room.
            const std::size_t end = index + std::min(count - index, (usable - written) / 3);
            if (end - index >= 2) {
                if (convertWithRoom(out, written, text, index, end, wordReads)) break;
                if (index < end) continue;
                if (index >= count) break;
            }
            const char32_t unit = text[index];
            if (unit == 0) break;
            // Never a partial form: each form is written only when it fits whole.
            const std::size_t room = usable - written;
            char* form = out + written;
            if (unit < 0x80) {
                if (room < 1) break;
                form[0] = static_cast<char>(unit);
                written += 1;
                index += 1;
            } else if (unit < 0x800) {
                if (room < 2) break;
                putTwoByteForm(form, unit);
                written += 2;
                index += 1;
            } else if (isHighSurrogate(unit) && index + 1 < count && isLowSurrogate(text[index + 1])) {
                if (room < 4) break;
                putFourByteForm(form, unit, text[index + 1]);
                written += 4;
                index += 2;
            } else {
                if (room < 3) break;
                // An unpaired surrogate becomes U+FFFD.
                putThreeByteForm(form, isSurrogate(unit) ? kReplacementCharacter : unit);
                written += 3;
                index += 1;
            }
        }
    }
    if (terminate) out[written] = 0;
    return static_cast<int32>(written) + (terminate ? 1 : 0);
}

// The ANSI code page is UTF-8 here. A text too long for the output is cut at a
// character boundary by the UTF-8 routines, so no cut form becomes U+FFFD.

int32 utf16LengthOfAnsi(const char* text, bool terminate)
{
    if (text == nullptr) return terminate ? 1 : 0;
    return utf16LengthOfUTF8(text, -1, terminate);
}

int32 ansiToUTF16(QvChar* out, const char* text, int32 outSize, bool terminate)
{
    if (out == nullptr || outSize <= 0) return utf16LengthOfAnsi(text, terminate);
    if (text == nullptr) return 0;
    return utf8ToUTF16Bounded(out, outSize, text, -1, terminate);
}

int32 ansiLengthOfUTF16(const QvChar* text, bool terminate)
{
    if (text == nullptr) return terminate ? 1 : 0;
    return utf8LengthOfUTF16(text, terminate);
}

int32 utf16ToAnsi(char* out, const QvChar* text, int32 outSize, bool terminate)
{
    if (out == nullptr || outSize <= 0) return ansiLengthOfUTF16(text, terminate);
    if (text == nullptr) return 0;
    return utf16ToUTF8Bounded(out, outSize, text, -1, terminate);
}

uint32 boundedByteLength(const char* text, uint32 limit)
{
    if (text == nullptr) return 0;
    uint32 length = 0;
    while (length < limit && text[length] != 0) ++length;
    return length;
}

} // namespace QvTextConversion
