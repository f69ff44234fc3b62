#pragma once
// A message digest. An object hashes one message at a time: update feeds it,
// final writes the digest and ends the message, after which the object is ready
// for the next one. Operations answer a result code; failures are logged at
// level 3 by the implementation before the code is answered.

#include "runtime/Shared/Code/QvTypes.h"

class QvMemReader;
class QvMemWriter;

class IHash
{
public:
    virtual ~IHash() = default;

    // Feeds every byte available to the reader and moves it to its end.
    virtual int32 update(QvMemReader& input) = 0;
    // update, then final; the first failure is answered.
    virtual int32 digest(QvMemReader& input, QvMemWriter& output) = 0;
    // Writes the digest at the writer's cursor (the block is cut after it) and
    // ends the message.
    virtual int32 final(QvMemWriter& output) = 0;
    virtual uint32 getDigestSize() = 0;
    virtual uint32 getBlockSize() = 0;

protected:
    IHash() = default;
    IHash(const IHash&) = delete;
    IHash& operator=(const IHash&) = delete;
};
