#pragma once
// One end of a connection: a host text ("0.0.0.0" when none) and a port. Its
// hash, (hash of the host text + 629) x 37 + port in 32-bit arithmetic, keys
// connection descriptors and the assembler's endpoint map.

#include "runtime/Shared/Strings/QvString.h"

namespace comm::io::socket {

struct Endpoint
{
    Endpoint() = default;
    Endpoint(QvString hostText, uint16 portNumber);

    QvString host{u"0.0.0.0"};
    uint16 port = 0;

    // "<host>:<port>".
    QvString text() const;
    uint32 hash() const;
    bool operator==(const Endpoint& other) const { return port == other.port && host == other.host; }
};

// lookup3 over the text's UTF-16 bytes, seed 0.
uint32 hashText(const QvString& text);

} // namespace comm::io::socket
