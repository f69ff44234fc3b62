#pragma once
// Conversions between UTF-16 (the runtime's wide texts), UTF-8 and the ANSI
// code page, which is UTF-8 on this system whatever the machine's locale.
//
// Replacement rules: malformed UTF-8 never fails a conversion, it yields U+FFFD
// (an incomplete form gives one U+FFFD and the byte that broke it starts the
// next character; overlong, surrogate and above-U+10FFFF forms, and stray
// continuation bytes, give U+FFFD too); an unpaired surrogate in UTF-16 becomes
// EF BF BD. Outputs never hold a partial character: a surrogate pair or a UTF-8
// form that does not fit whole stops the conversion.
//
// Sizes are in units of the output (bytes or UTF-16 code units). With the
// terminator flag the output is zero-terminated and the terminator is counted
// in sizes and in the answer. A size or limit of -1 means "none".

#include <cstddef>

#include "runtime/Shared/Code/QvTypes.h"

namespace QvTextConversion {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Decodes the character at `bytes`, reading no byte at or beyond `byteLimit`
// (-1: stops only at bytes that cannot continue the form, such as the zero
// terminator). At least one byte must be readable. Stores the bytes used.
char32_t decodeUTF8Character(const char* bytes, int32 byteLimit, int32* consumed);

// Bytes the UTF-8 form of one code point takes (1 to 4); writes them to `out`
// when it is not null. Surrogate code points are written as U+FFFD.
int32 encodeUTF8Character(char32_t codePoint, char* out);

// UTF-16 code units the bytes decode to, up to the terminating zero or the
// byte limit (plus 1 with the flag); null bytes give 0.
int32 utf16LengthOfUTF8(const char* bytes, int32 byteLimit, bool terminate);
// A bound the UTF-16 length of the first `byteCount` bytes never exceeds (without
// a terminator), exact for well-formed text without zero bytes: far cheaper than
// the length itself, so that a buffer known to be large enough is filled in one pass.
uint32 utf16LengthBoundOfUTF8(const char* bytes, uint32 byteCount);

// Decodes zero-terminated UTF-8 into `out`. Answers the units written (plus 1
// with the flag); a null input gives 0. Without an output, or with a size of 0
// or -1, nothing is written and the answer is utf16LengthOfUTF8 of the input,
// with a positive size as the byte limit (0 and -1: the whole input).
int32 utf8ToUTF16(QvChar* out, const char* bytes, int32 outSize, bool terminate);
// The same over at most `byteLimit` input bytes (-1: up to the terminator); the
// output must exist and `outSize` be at least 1.
int32 utf8ToUTF16Bounded(QvChar* out, int32 outSize, const char* bytes, int32 byteLimit,
                         bool terminate);

// Bytes the UTF-8 form of a zero-terminated wide text needs (plus 1 with the
// flag); a null text gives 0.
int32 utf8LengthOfUTF16(const QvChar* text, bool terminate);
// The same for the first `unitCount` units (stopping at a zero unit).
int32 utf8LengthOfUTF16Bounded(const QvChar* text, int32 unitCount, bool terminate);

// Encodes a zero-terminated wide text into `out`: the bytes written (plus 1
// with the flag); a null text gives 0. Without an output, or with a size of 0
// or -1, the required size.
int32 utf16ToUTF8(char* out, const QvChar* text, int32 outSize, bool terminate);
// The same for the first `unitCount` units (stopping at a zero unit); the
// output must exist and `outSize` be at least 1.
int32 utf16ToUTF8Bounded(char* out, int32 outSize, const QvChar* text, int32 unitCount,
                         bool terminate);

// The ANSI code page forms. Without an output, or with a size of 0 or -1, they
// answer the size the whole text needs.
int32 utf16LengthOfAnsi(const char* text, bool terminate);
int32 ansiToUTF16(QvChar* out, const char* text, int32 outSize, bool terminate);
int32 ansiLengthOfUTF16(const QvChar* text, bool terminate);
int32 utf16ToAnsi(char* out, const QvChar* text, int32 outSize, bool terminate);

// Bytes before the first zero, at most `limit`; null gives 0.
uint32 boundedByteLength(const char* text, uint32 limit);

} // namespace QvTextConversion
