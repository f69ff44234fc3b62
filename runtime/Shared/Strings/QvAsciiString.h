#pragma once
// An 8-bit string in the ANSI code page, which is UTF-8 on this system whatever
// the machine's locale: host names, header lines and protocol texts of the
// socket library, texts for the C run-time. It counts bytes as characters.

#include "runtime/Shared/Strings/QvNarrowStringTemplate.h"

class QvAsciiString : public QvNarrowStringTemplate<QvAsciiString>
{
public:
    using QvNarrowStringTemplate<QvAsciiString>::operator=;

    QvAsciiString();
    // The first `count` bytes of the text (-1: up to the terminator).
    explicit QvAsciiString(const char* text, int32 count = -1);
    // The other's text and secure flag.
    QvAsciiString(const QvAsciiString& other);
    QvAsciiString& operator=(const QvAsciiString& other);
    ~QvAsciiString() override = default;

    int32 countChars(const char* bytes, int32 byteCount) const override;
    QvResult byteCountFor(const char* text, int32 charCount, int32& byteLimit, bool terminate) const override;
    QvResult assignWide(const QvChar* text) override;

    // The byte index of the first occurrence at or after start, else -1. A null
    // text logs "NULL pointer in <location>", a start not below the byte count
    // "Bounds check failed in <location>" (level 3); both give -1.
    int32 find(const char* text, int32 start = 0) const;
    int32 find(const QvAsciiString& text, int32 start = 0) const;
    // The first index at or after start whose byte is (is not) in the set; the
    // same checks as find.
    int32 findFirstOf(const char* set, int32 start = 0) const;
    int32 findFirstNotOf(const char* set, int32 start = 0) const;
    // eLessThan, eEqualTo or eGreaterThan with A-Z and a-z taken as equal, over
    // at most count bytes (-1: all); eNullPointer for a null text.
    QvResult compareNoCase(const char* text, int32 count = -1) const;
    // count bytes from start (-1 or too many: the rest), with this string's
    // secure flag; a start at or beyond the end gives an empty string.
    QvAsciiString substr(int32 start, int32 count = -1) const;
    // strtol rules in the "C" locale (white space, sign, "0x" for radix 16;
    // characters after the number are ignored). The value is written only on
    // success. eBadParameter "Radix <radix> in <location>" for a radix outside
    // 2-36; eBadFormat "String "<text>" not a number in <location>" when no digit
    // was read or the number is outside the int32 range.
    QvResult toInt32(int32& value, int32 radix = 10) const;
    // Replaces the content with at most `maximum` bytes of printf output (the
    // runtime's meanings: "%s" 8-bit, "%S" wide); the buffer becomes exactly
    // maximum + 1 bytes. -1 keeps the present allocation (a fresh string has room
    // for nothing: eSomeError "Not enough room in <location>", as for 0).
    // eTruncated when the output was cut. An argument may point into this string's
    // own text: the output is made apart before it replaces the text.
    QvResult format(int32 maximum, const char* format, ...);

protected:
    const QvChar* _kindName() const override { return u"QvAsciiString"; }

private:
    int32 _findFirst(const char* set, int32 start, bool inSet) const;
    // Logs and answers false for a null argument or a start outside the text.
    bool _checkSearch(const void* argument, int32 start, const char* file, int32 line, const char* function) const;
};
