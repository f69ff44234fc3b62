#pragma once
// Turns the bytes of a socket into what travels on the wire and back (a TLS
// session, for example), for a JSocketPacketFilter.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class QvMemStore;
class QvMemWriter;

namespace sockets::jscheduler {

class IPacketProcessor
{
public:
    virtual ~IPacketProcessor() = default;
    // The wire form of all the bytes into output. eUnexpected (2020) when some are left.
    virtual QvResult protect(const uint8* bytes, uint32 length, QvMemWriter& output) = 0;
    // The plain bytes of every complete unit of input into output; eEnd (2014) when the
    // peer ended the session. eUnexpected (2020) when some input is left unconsumed.
    virtual QvResult process(QvMemStore& input, QvMemWriter& output) = 0;
};

} // namespace sockets::jscheduler
