#pragma once
// A text sink over a caller's byte store: appends printf-style UTF-16 text (the
// runtime's Windows run-time meanings), keeps one zero character after the text
// and grows the store on demand. With a byte limit, text that would reach the
// limit is cut after the characters that fit and everything appended later is
// ignored, so a long dump keeps its first lines whole. Without a store all output
// is ignored. The buffer borrows the store; it must outlive the buffer.
//
// Sizes follow the store's bytes: 2 bytes per character, the text occupying the
// store's logical size and the terminator the two bytes after it.

#include <cstdarg>

#include "runtime/Shared/Code/QvTypes.h"

class QvMemStore;

namespace comm::collect {

class WideTextBuffer
{
public:
    // byteLimit 0: no limit other than what the store can grow to.
    explicit WideTextBuffer(QvMemStore* store, uint32 byteLimit = 0);
    WideTextBuffer(const WideTextBuffer&) = delete;
    WideTextBuffer& operator=(const WideTextBuffer&) = delete;

    // Characters of text; 0 without a store.
    uint32 length() const;
    // Characters that can still be appended before the limit (or, without one, the
    // store's current capacity) is reached.
    uint32 room() const;
    // The text, zero-terminated; an empty text without a store or before the first
    // append.
    const QvChar* text() const;

    // Nothing happens without a store or with a null format.
    void appendFormat(const QvChar* format, ...);
    void appendFormatList(const QvChar* format, va_list args);

private:
    uint32 _roomWithin(uint32 byteBound) const;
    // Ensures the store can hold size bytes of text and the terminator.
    bool _ensureCapacity(uint32 bytes);
    void _setLength(uint32 characters);

    QvMemStore* _store;
    uint32 _byteLimit;
};

} // namespace comm::collect
