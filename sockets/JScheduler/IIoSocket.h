#pragma once
// A connected byte stream as its users see it: read, write and close. JSocket is
// the implementation; users that only move bytes hold it through this interface.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jscheduler {

class IIoSocket
{
public:
    virtual ~IIoSocket() = default;
    // Ends the connection; later reads and writes fail.
    virtual void close() = 0;
    // count = the bytes taken. On a non-blocking socket eTimeout (2024) means that
    // nothing could be sent now and is not fatal.
    virtual QvResult write(const uint8* bytes, uint32 length, uint32& count) = 0;
    // count = the bytes read. eTimeout (2024): nothing there now; eEnd (2014): the
    // peer closed the stream.
    virtual QvResult read(uint8* buffer, uint32 length, uint32& count) = 0;
};

} // namespace sockets::jscheduler
