#pragma once
// The MD5 digest of RFC 1321: the chaining state of one message. The message
// length is counted in bits as a 29-bit low part of the byte count (shifted by
// three) and the high part, so that lengths of any size count correctly.

#include <cstddef>

#include "runtime/Shared/Code/QvTypes.h"

class QvMd5Context
{
public:
    static constexpr uint32 kDigestSize = 16;
    static constexpr uint32 kBlockSize = 64;

    QvMd5Context() { start(); }
    ~QvMd5Context();
    QvMd5Context(const QvMd5Context&) = delete;
    QvMd5Context& operator=(const QvMd5Context&) = delete;

    // Begins a new message.
    void start();
    void update(const uint8* bytes, std::size_t count);
    // Writes the 16 digest bytes and zeroes the whole context.
    void finish(uint8* digest);

private:
    void _transform(const uint8* block);
    void _wipe();

    uint32 _bitCount[2] = {};  // low, high
    uint32 _chain[4] = {};
    uint8 _buffer[kBlockSize] = {};
    uint32 _words[16] = {};
};
