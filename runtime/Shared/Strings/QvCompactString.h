#pragma once
// A small UTF-16 string with 16-bit capacity and length: the message of every QvResult
// and the parts of log records. It allocates exactly what it holds (no spare room,
// unless clearKeepingBuffer or a shorter assign left a larger buffer) and,
// while empty, points to one shared static buffer, so empty strings cost no allocation.
// The length is at most 65534 characters; an operation that would reach 65535 is
// refused and leaves the content as it was. Operations answer true on success.

#include "runtime/Shared/Code/QvTypes.h"

class QvAllocator;

class QvCompactString
{
public:
    static constexpr uint16 kMaxLength = 65534;
    // appendFitting keeps the length at or below this bound.
    static constexpr uint16 kFittingLength = 65533;

    QvCompactString() = default;
    // Buffers come from the allocator (null: the process heap).
    explicit QvCompactString(QvAllocator* allocator);
    // A null text gives an empty string; a text longer than 65534 characters too.
    QvCompactString(const QvChar* text, QvAllocator* allocator = nullptr);
    // The copy uses the given allocator, not the other's (null: the heap).
    QvCompactString(const QvCompactString& other, QvAllocator* allocator = nullptr);
    QvCompactString& operator=(const QvCompactString& other);
    ~QvCompactString();

    // Releases the buffer and returns to the shared empty one.
    void clear();
    // Empties the string but keeps its buffer, for a string rebuilt again and
    // again (a log line): later texts that fit the capacity allocate nothing.
    void clearKeepingBuffer();

    // Replaces the content with count characters. A null text or a count of 0 clears
    // (true); a count of 65535 or more, or a range of the own buffer beyond the length,
    // is refused. A failed allocation leaves the string empty.
    bool assign(const QvChar* text, uint32 count);
    // Null clears; a text longer than 65534 characters is refused.
    bool assign(const QvChar* text);

    // Null: false; empty: true and nothing changes; a new length of 65535 or more: false.
    bool append(const QvChar* text, uint32 count);
    bool append(const QvChar* text);
    // Appends as much of the text as keeps the length at or below 65533 characters.
    bool appendFitting(const QvChar* text);
    // As append, with the new text in front of the old one.
    bool prepend(const QvChar* text, uint32 count);
    bool prepend(const QvChar* text);

    // A null or empty text equals an empty string.
    bool equals(const QvChar* text) const;
    // Lower-cases A-Z in place.
    void toLower();

    bool isEmpty() const { return _length == 0; }
    uint16 getLength() const { return _length; }
    uint16 getCapacity() const { return _capacity; }
    // Always zero-terminated, never null.
    const QvChar* getText() const { return _buffer; }

private:
    enum class Placement { Append, Prepend };

    bool _insert(const QvChar* text, uint32 count, Placement placement);
    bool _isInOwnBuffer(const QvChar* text) const;
    QvChar* _allocate(uint32 characters);
    void _release(QvChar* buffer);

    QvAllocator* _allocator = nullptr;
    QvChar* _buffer = _sharedEmptyBuffer();
    uint16 _capacity = 1;
    uint16 _length = 0;

    static QvChar* _sharedEmptyBuffer();
};
