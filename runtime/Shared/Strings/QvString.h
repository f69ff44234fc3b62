#pragma once
// The general UTF-16 string of the system: names, paths, addresses, registry values,
// report text. It grows with spare room (capacity (n / 16 + 3) x 16 for n characters),
// never shrinks until it is destroyed, and allocates nothing while empty.
//
// Conventions:
// - Operations that can fail answer a QvResult; constructors and operators log a
//   failure at level 3 and carry on with what the string holds.
// - Predicates answer QvStatus::eYes or QvStatus::eNo (QvError::eNullPointer for a
//   null argument where said); compare answers eLessThan, eEqualTo or eGreaterThan.
// - Positions and counts are UTF-16 code units; a count of -1 means everything.
//   Searches answer the index found or -1.
// - A secure string (passwords, credentials) zeroes its buffer before the buffer is
//   released or replaced and when it is cleared. The flag travels with the text:
//   copies, substrings and tokens take it, appending a secure string sets it.

#include <cstdarg>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class QvAllocator;
class QvAsciiString;
class QvUTF8String;

class QvString
{
public:
    // The longest text a QvString holds: the limit of its growing formatter,
    // 2147483646 characters, less the terminator.
    static constexpr uint32 kMaxLength = 2147483645;

    QvString() = default;
    // Buffers come from the allocator (null: the process heap).
    explicit QvString(QvAllocator* allocator);
    // A null text gives an empty string.
    QvString(const QvChar* text);
    // Copies text and secure flag; the copy uses the process heap.
    QvString(const QvString& other);
    // The first count characters of the other (-1: all) and its secure flag.
    QvString(const QvString& other, int32 count, QvAllocator* allocator = nullptr);
    // count copies of the character (0 or less: empty).
    explicit QvString(QvChar character, int32 count);
    // The same for an ASCII character.
    explicit QvString(char character, int32 count);
    // Radix 10 gives the decimal text, any other radix 2-36 the value's bits as an
    // unsigned number with the digits 0-9 and a-z (int32 -1 in radix 16 is
    // "ffffffff"). A radix outside 2-36 is a contract violation.
    explicit QvString(int32 value, int32 radix = 10);
    explicit QvString(uint32 value, int32 radix = 10);
    explicit QvString(int64 value, int32 radix = 10);
    explicit QvString(uint64 value, int32 radix = 10);
    // The text of "%.*g"; a precision outside 0-17 is a contract violation.
    explicit QvString(real64 value, int32 precision);
    // From 8-bit texts: the ANSI code page (UTF-8 on this system) or UTF-8, with the
    // narrow string's secure flag; malformed forms become U+FFFD. A null text gives an
    // empty string; a failure is logged.
    explicit QvString(const QvAsciiString& text);
    explicit QvString(const QvUTF8String& text);
    explicit QvString(const char* utf8Text);
    ~QvString();

    // Takes the other's text and secure flag.
    QvString& operator=(const QvString& other);
    // A null text stores "(null)".
    QvString& operator=(const QvChar* text);
    // The characters up to the first zero.
    QvString& operator=(const std::u16string& text);

    // eNullPointer for a null text, which leaves the string unchanged.
    QvResult assign(const QvChar* text);
    // The first count characters of the other (-1: all) and its secure flag.
    QvResult assign(const QvString& other, int32 count = -1);
    // The text converted from the ANSI code page (UTF-8 here) or from UTF-8 (byteCount
    // -1: up to the terminator); malformed forms become U+FFFD. eNullPointer for a null
    // text, eNoMemory when the buffer cannot grow; both leave the string unchanged.
    QvResult assignAscii(const char* text);
    QvResult assignUTF8(const char* text, int32 byteCount = -1);

    // A secure operand makes this string secure.
    QvString& operator+=(const QvString& other);
    QvString& operator+=(const QvChar* text);
    // Append the first count characters (-1: all); the string form ORs the secure flags.
    // eNullPointer for a null text, eNoMemory when the buffer cannot grow (unchanged).
    QvResult append(const QvString& other, int32 count = -1);
    QvResult append(const QvChar* text, int32 count = -1);
    // Insert at an index up to the length (the length appends); beyond it eBadIndex
    // "Bounds check failed in <location>".
    QvResult insert(int32 index, const QvChar* text, int32 count = -1);
    QvResult prepend(const QvChar* text, int32 count = -1);

    friend QvString operator+(const QvString& left, const QvString& right);
    friend QvString operator+(const QvString& left, const QvChar* right);
    friend QvString operator+(const QvChar* left, const QvString& right);

    // --- Access

    // Counts the text first when it was written through getWritableBuffer.
    uint32 getLength() const;
    uint32 getNumBytes() const { return getLength() * sizeof(QvChar); }
    // Characters including the terminator.
    uint32 getCapacity() const { return _capacity; }
    int32 isEmpty() const;
    bool isSecure() const { return _secure; }
    // Leaving the secure state zeroes the unused part of the buffer, which may still
    // hold earlier secret text.
    void setSecure(bool secure);
    // Zero-terminated, never null.
    const QvChar* getText() const { return _buffer; }

    // The character below the length, else 0.
    QvChar charAt(int32 index) const;
    // The character up to the length (the terminator at the length), else 0.
    QvChar operator[](int32 index) const;
    // eBadIndex unless the index is below the length; writing 0 ends the string there.
    QvResult setAt(QvChar character, int32 index);
    // Ends the string at an index below the length; always eNoError.
    QvResult truncateAt(int32 index);

    // A buffer of at least size characters for the caller to write into, then call
    // setLength. When it cannot grow, the failure is logged and the old buffer returned.
    QvChar* getWritableBuffer(uint32 size);
    // The same for a caller that writes its text and terminator before it sets the
    // length: the characters past the present text are not zeroed first.
    QvChar* getBufferForOverwrite(uint32 size);
    // -1: the length is counted on the next query (a 0 is written into the last
    // character). Otherwise the length must be below the capacity and the character
    // there 0: anything else is a contract violation.
    void setLength(int32 length);
    // Sets the length to count: growing fills with the character, shrinking cuts. A fill
    // of 0 only makes room and keeps the length. -1: eBadParameter "Negative length in".
    QvResult resize(int32 count, QvChar fill);

    // --- Comparison, code-unit order; a null text compares as the empty text.

    bool operator==(const QvString& other) const;
    bool operator==(const QvChar* text) const;
    bool operator!=(const QvString& other) const { return !(*this == other); }
    bool operator!=(const QvChar* text) const { return !(*this == text); }
    // Negative, 0 or positive.
    int compareTo(const QvChar* text) const;
    // The key order of maps keyed by QvString.
    friend bool operator<(const QvString& left, const QvString& right);
    // At most count characters (-1: all); eLessThan, eEqualTo or eGreaterThan, or
    // eNullPointer "NULL pointer in <location>" for a null text.
    QvResult compare(const QvString& other, int32 count = -1) const;
    QvResult compare(const QvChar* text, int32 count = -1) const;
    // The same, with A-Z and a-z taken as equal.
    QvResult compareNoCase(const QvString& other, int32 count = -1) const;
    QvResult compareNoCase(const QvChar* text, int32 count = -1) const;
    int32 equals(const QvString& other) const;
    // eYes or eNo; eNullPointer for a null text.
    int32 startsWith(const QvString& other) const;
    int32 startsWith(const QvChar* text) const;
    int32 endsWith(const QvString& other) const;
    int32 endsWith(const QvChar* text) const;
    // An empty text is contained (eYes), a null one is not (eNo).
    int32 contains(const QvChar* text) const;

    // --- Search: an index or -1.

    // The first occurrence at or after start; an empty text is found at start. -1 for
    // an empty string, a null text or a start not below the length.
    int32 find(const QvChar* text, int32 start = 0) const;
    int32 find(const QvString& text, int32 start = 0) const;
    // The last occurrence that begins at or before length - text length - offset.
    int32 findLast(const QvChar* text, int32 offset = 0) const;
    int32 findLast(const QvString& text, int32 offset = 0) const;
    // The first index at or after start whose character is (is not) in the set. An
    // empty set finds nothing (findFirstNotOf: start).
    int32 findFirstOf(const QvChar* set, int32 start = 0) const;
    int32 findFirstNotOf(const QvChar* set, int32 start = 0) const;
    // Searching backwards from length - offset - 1, the last index in the set.
    int32 findLastOf(const QvChar* set, int32 offset = 0) const;

    // --- Modification

    // Removes count characters at the index (-1 or too many: to the end); an index
    // not below the length gives eBadIndex.
    QvResult erase(int32 index, int32 count);
    // Length 0, the buffer kept; a secure string's whole buffer is zeroed.
    void clear();
    // Remove set characters at the ends (trim: right, then left). Without a set the
    // white space " \n\r\t". A null set gives eNullPointer, an empty set eBadParameter.
    QvResult trim();
    QvResult trim(const QvChar* set);
    QvResult trimLeft();
    QvResult trimLeft(const QvChar* set);
    QvResult trimRight();
    QvResult trimRight(const QvChar* set);
    // Removes every character of the set (errors as trim).
    QvResult removeChars(const QvChar* set);
    // Replace occurrences of a non-empty search text (empty: eBadParameter
    // "Empty string in <location>"); a secure replacement makes this string secure.
    // replaceAll goes on after each inserted replacement, which is not searched again.
    QvResult replaceFirst(const QvString& search, const QvString& replacement);
    QvResult replaceLast(const QvString& search, const QvString& replacement);
    QvResult replaceAll(const QvString& search, const QvString& replacement);
    // A-Z and a-z only.
    QvResult toLower();
    QvResult toUpper();

    // --- Extraction and conversion; results carry this string's secure flag.

    // count characters from start (-1 or too many: to the end); a start of -1 or
    // beyond the length gives an empty string.
    QvString substr(int32 start, int32 count = -1) const;
    // The first (last) n characters; -1 gives an empty string.
    QvString left(int32 n) const;
    QvString right(int32 n) const;
    // Parse with the C run-time's strtol rules (leading white space, a sign, the
    // radix prefix 0x for 16; characters after the number are ignored). The value is
    // stored in every case. eBadFormat "String "<text>" not a number in <location>"
    // when no digit was read or the number is outside the type's range (the value is
    // then clipped); eBadParameter "Radix <radix> in <location>" for a radix
    // outside 2-36. A secure string's text is not shown in the message.
    QvResult toInt32(int32& value, int32 radix = 10) const;
    QvResult toUInt32(uint32& value, int32 radix = 10) const;
    QvResult toInt64(int64& value, int32 radix = 10) const;
    // The UTF-8 form (unpaired surrogates as EF BF BD). With a buffer of size > 0: as
    // much as fits without cutting a character (terminated when asked, the terminator
    // counted), the bytes written in byteCount, eNoError. Without a buffer but with
    // byteCount: the size needed in byteCount and eNoMemory. With neither eBadParameter.
    QvResult toUTF8(char* buffer, uint32 bufferSize, uint32* byteCount, bool terminate) const;
    // The size toUTF8 needs (the terminator counted when asked), without the
    // failure result of its size query: for callers that size a buffer often.
    uint32 utf8Length(bool terminate) const;

    // --- Formatting with the runtime's printf meanings ("%s" wide, "%S" 8-bit, ...).
    // Arguments may point into this string's own text: the output is made apart
    // and replaces the text when it is whole.

    // Replaces the content. eNullPointer for a null format, eBadParameter for a
    // format inside the own buffer, eNoMemory (empty string) when the buffer cannot
    // grow, eTruncated beyond kMaxLength.
    QvResult format(const QvChar* format, ...);
    // Replaces the content with at most maximum characters of output; eTruncated
    // when the output was cut (a maximum of 0 gives an empty string and eTruncated).
    QvResult formatLimited(int32 maximum, const QvChar* format, ...);

    // --- Tokens

    // The next token at or after position, between delimiters of the set; position
    // moves to the delimiter after it (or to the length). eNotFound when no token is
    // left, eBadIndex for a position beyond the length, eNullPointer for a null set,
    // ePreconditionFailed for an empty set.
    QvResult getNextToken(QvString& token, int32& position, const QvChar* delimiters) const;
    // Appends every token to the list (errors as getNextToken; none left is eNoError).
    QvResult tokenize(std::vector<QvString>& list, const QvChar* delimiters) const;

private:
    QvResult _insertText(int32 index, const QvChar* text, int32 count);
    // Replaces the first (or, with fromEnd, the last) occurrence of a non-empty search
    // text; no occurrence is no error.
    QvResult _replaceOne(const QvString& search, const QvString& replacement, bool fromEnd);
    QvResult _trim(const QvChar* set, bool left, bool right);
    QvResult _compare(const QvChar* text, int32 count, bool ignoreCase) const;
    int32 _findFirst(const QvChar* set, int32 start, bool inSet) const;

    // Replaces the text with formatted output made apart from it; false (nothing
    // changed) when the buffer cannot grow.
    bool _replaceWithFormatted(const QvChar* text, uint32 length);
    bool _isInOwnBuffer(const QvChar* text) const;
    QvChar* _allocate(uint32 characters);
    // A larger buffer for a text of newLength characters, the present text (and its
    // terminator) kept; the characters past it are left as they come. False when
    // the buffer cannot be had.
    bool _growFor(uint32 newLength);
    // Zeroes (when secure) and releases a buffer of this string.
    void _releaseBuffer(QvChar* buffer, uint32 capacity);
    // Back to the inline character; the secure flag stays.
    void _cleanup();

    QvAllocator* _allocator = nullptr;
    QvChar* _buffer = &_inlineCharacter;
    uint32 _capacity = 1;
    // -1: not counted since the owner wrote into the buffer.
    mutable int32 _length = 0;
    bool _secure = false;
    QvChar _inlineCharacter = 0;
};
