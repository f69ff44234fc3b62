#pragma once
// The text of a qvxml document while it is written: UTF-16 in fixed 4000-byte
// chunks from the document's allocator, never moved or reallocated, then stored as
// a big-endian byte count and UTF-8 straight from the chunks into the destination
// block. Numbers and Base64 groups are formatted in place and never straddle two
// chunks; other texts may, a surrogate pair included (it is still stored as one
// UTF-8 character).
//
// Writes answer eNoError, eNoMemory when a chunk cannot be had, or eBadFormat for a
// number or double that cannot be formatted.

#include <cstdint>

#include "runtime/Shared/Code/QvTypes.h"

class QvAllocator;
class QvMemWriter;

class QvXMLTextBuffer
{
public:
    // UTF-16 units of text in one chunk.
    static constexpr uint32 kChunkUnits = 1990;
    static constexpr uint32 kChunkBytes = 4000;

    explicit QvXMLTextBuffer(QvAllocator* allocator) : _allocator(allocator) {}
    QvXMLTextBuffer(const QvXMLTextBuffer&) = delete;
    QvXMLTextBuffer& operator=(const QvXMLTextBuffer&) = delete;
    ~QvXMLTextBuffer() { reset(); }

    // Frees every chunk: the buffer is empty again.
    void reset();

    // A zero-terminated text (null writes nothing).
    int32 writeText(const QvChar* text);
    // The same, with the escapes of QvXMLText::escapeOf in place of their characters.
    int32 writeEscaped(const QvChar* text);
    // The same for the first `length` units, or fewer when a zero unit comes first.
    int32 writeEscaped(const QvChar* text, uint32 length);
    int32 writeInt32(int32 value);
    int32 writeInt64(int64 value);
    // eBadFormat for an infinity or NaN.
    int32 writeDouble(double value);
    // Standard Base64 with "=" padding and no line breaks.
    int32 writeBase64(const uint8* bytes, uint32 count);

    // Stores the text at the writer's position as a big-endian uint32 byte count and
    // the UTF-8 bytes, with one zero byte after them (and counted) when asked; the
    // block ends right after it and the writer stands there. The chunks are freed.
    // Answers eNoError, the writer's failure code, or eTooLong for a text of 2 GB
    // or more (nothing is stored then).
    int32 storeText(QvMemWriter& writer, bool zeroTerminated);

    // UTF-8 bytes the text written so far takes.
    uint64 getUTF8Length() const;

private:
    struct Chunk
    {
        Chunk* next;
        uint32 used;
        QvChar text[kChunkUnits + 1];
    };
    static_assert(sizeof(Chunk) <= kChunkBytes);

    // Appends a chunk and makes it current; eNoMemory when it cannot be had.
    int32 _newChunk();
    // Makes sure that at least `units` units are free in the current chunk.
    int32 _reserve(uint32 units);
    uint32 _unitsFree() const { return _current != nullptr ? kChunkUnits - _current->used : 0; }
    QvChar* _writePointer() const { return _current->text + _current->used; }
    // The chunk's last unit is a high surrogate whose low half begins the next chunk.
    static bool _endsWithSplitPair(const Chunk& chunk);

    QvAllocator* _allocator;
    Chunk* _first = nullptr;
    Chunk* _current = nullptr;
};
