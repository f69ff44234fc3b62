#pragma once
// The common base of the 8-bit strings: QvAsciiString (the ANSI code page, which
// is UTF-8 on this system) and QvUTF8String. The kinds differ only in how they
// count characters and convert wide text.
//
// The buffer is always zero-terminated and sized exactly (no spare room); an
// empty string uses an inline byte and allocates nothing. A secure string wipes
// its buffer before releasing it. The lock flag is not a thread lock: it guards
// the interval between getWritableBuffer and setLength, during which assignment,
// append and reallocation are refused. A narrow string belongs to one thread.
//
// Operators cannot answer a result: they log a failure at level 3 and leave the
// string as it was.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class QvString;

class QvNarrowStringBase
{
public:
    virtual ~QvNarrowStringBase();
    QvNarrowStringBase(const QvNarrowStringBase&) = delete;

    // --- The kind's operations

    // The character count of that many bytes as the kind counts it.
    virtual int32 countChars(const char* bytes, int32 byteCount) const = 0;
    // How many bytes of the zero-terminated text hold `charCount` characters
    // (-1: all) within `byteLimit` (-1: none); the answer replaces the limit.
    // With `terminate`, one more byte when the text ends before the limit.
    // ePreconditionFailed for a null text.
    virtual QvResult byteCountFor(const char* text, int32 charCount, int32& byteLimit, bool terminate) const = 0;
    // Reallocates to exactly byteCount bytes, keeping what fits of the text
    // (the other bytes get `fill`). 0 or 1 empties the string. eNoAccess while
    // locked, eBadParameter "Negative length in <location>" for a negative count.
    virtual QvResult setNumBytesAllocated(int32 byteCount, char fill);
    // Replaces the content with the conversion of a zero-terminated wide text.
    // eNoAccess while locked, eNullPointer, eNoMemory (content unchanged).
    virtual QvResult assignWide(const QvChar* text) = 0;

    // --- Assignment and append

    // A null text stores "(null)".
    QvNarrowStringBase& operator=(const char* text);
    // The other's text, then its secure flag.
    QvNarrowStringBase& operator=(const QvNarrowStringBase& other);
    // The conversion of the wide text, then its secure flag.
    QvResult assign(const QvString& text);
    // Appends the other's text; a secure other makes this string secure. Appending
    // a string to itself is refused (eBadParameter, logged).
    QvNarrowStringBase& operator+=(const QvNarrowStringBase& other);
    QvNarrowStringBase& operator+=(const char* text);

    // --- Access

    // eYes when the text starts with the bytes, else eNo; eNullPointer for null.
    int32 startsWith(const char* text) const;
    int32 isEmpty() const;
    int32 getNumChars() const { return _numChars; }
    // Bytes of text, without the terminator.
    int32 getNumBytes() const { return _numBytesUsed; }
    uint32 getNumBytesAllocated() const { return _numBytesAllocated; }
    // Zero-terminated, never null.
    const char* getText() const { return _data; }
    bool isSecure() const { return _secure; }
    // Leaving the secure state wipes the bytes after the text, which may still
    // hold an earlier secret.
    void setSecure(bool secure);

    // Empties the text and keeps the buffer (a secure text is wiped).
    void clear();
    // A buffer of at least `size` bytes for the caller to write into, then call
    // setLength. Null (logged) when the string is already locked; when it cannot
    // grow, the failure is logged and the old buffer is given.
    char* getWritableBuffer(uint32 size);
    // Ends the interval: the text is the first `length` bytes (-1: up to the first
    // zero), cut to fit the buffer and terminated; the characters are recounted.
    void setLength(int32 length);

protected:
    QvNarrowStringBase() = default;

    // The derived constructors fill the string once their kind is in place.
    void _defaultConstructorImpl();
    // From a text (-1 for either limit: up to the terminator); a null text is
    // logged and taken as empty, a failure is logged.
    void _constructorImpl(const char* text, int32 charCount, int32 byteLimit);
    void _copyConstructorImpl(const QvNarrowStringBase& other, int32 charCount);

    // The kind's name for the lock message of setNumBytesAllocated and assignWide.
    virtual const QvChar* _kindName() const = 0;
    // The allocation size setNumBytesAllocated really uses for a request that
    // cuts the text (n - 1 below the used bytes).
    virtual int32 _sizeForCut(int32 byteCount) const;

    // The assignWide algorithm over a kind's pair of conversion routines.
    using MeasureWide = int32 (*)(const QvChar* text, bool terminate);
    using ConvertWide = int32 (*)(char* out, const QvChar* text, int32 outSize, bool terminate);
    QvResult _assignWideWith(const QvChar* text, MeasureWide measure, ConvertWide convert);

    // The assignment and append engine.
    QvResult _assignBytes(const char* text, int32 charCount, int32 byteLimit, bool append);
    QvResult _lockedResult(const QvChar* kindName, const char* file, int32 line, const char* function) const;

    char* _data = &_inlineByte;
    uint32 _numBytesAllocated = 1;
    int32 _numBytesUsed = 0;
    int32 _numChars = 0;
    bool _secure = false;
    bool _locked = false;
    char _inlineByte = 0;

private:
    bool _isInOwnBuffer(const char* text) const;
    // Zeroes (when secure) and frees the buffer; back to the inline byte.
    void _releaseBuffer();
    void _replaceBuffer(char* fresh, uint32 size);
};
