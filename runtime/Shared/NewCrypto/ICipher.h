#pragma once
// A symmetric cipher set up with a key and an IV. Each process call carries one
// whole message (update and finish); reset starts over with a new IV.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class QvMemReader;
class QvMemWriter;

class ICipher
{
public:
    virtual ~ICipher() = default;

    // Transforms every byte available to the reader (which moves to its end),
    // appends the result at the writer's cursor and cuts the block after it.
    // Answers a result code; failures are logged at level 3.
    virtual int32 process(QvMemReader& input, QvMemWriter& output) = 0;
    // Same key, new IV (the bytes available to the reader, which does not move).
    virtual QvResult reset(QvMemReader& iv) = 0;
    virtual uint32 keyLengthBytes() = 0;
    virtual uint32 blockSizeBytes() = 0;
    virtual uint32 ivSizeBytes() = 0;

protected:
    ICipher() = default;
    ICipher(const ICipher&) = delete;
    ICipher& operator=(const ICipher&) = delete;
};
