#pragma once
// The join request an endpoint sends a gateway over a freshly connected
// transport, and its wire forms: the binary join (methods 1 and 2) and the
// HTTP hello or legacy HTTP join (methods 3 and 4). Integers are big-endian;
// HTTP text is 8-bit ASCII written without a terminating zero. Copied by value.

#include <vector>

#include "comm/config/ServerAddresses.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Strings/QvAsciiString.h"
#include "runtime/Shared/Strings/QvString.h"

class QvMemWriter;

namespace comm::session::rpc {

// The join version the platform speaks today.
inline constexpr uint16 kCurrentJoinVersion = 14;
// Binary forms up to this version write and read nothing.
inline constexpr uint16 kSilentJoinVersion = 10;
// Above this version the binary forms carry the marker and the result code.
inline constexpr uint16 kMarkedJoinVersion = 13;
inline constexpr uint8 kJoinMarker = 2;

enum JoinMethod : int32 { kBinaryJoin = 1, kBinaryRejoin = 2, kHttpHello = 3, kHttpJoin = 4 };

struct ConnectProperties
{
    int32 method = kBinaryJoin;
    uint16 protocolVersion = kCurrentJoinVersion;
    // The endpoint session; used for look-ups and logs, never sent.
    int64 sessionId = 0;
    uint32 neighborId = 0;
    config::ServerAddresses addresses;
    // Only the low byte is sent.
    uint32 joinFlags = 0;
    // Sent with method 2.
    QvString ticketName;
    QvMemStore ticket;
    // Offered by the HTTP hello, in order.
    std::vector<uint16> supportedVersions;
    // The gateway-side identifier of the HTTP forms.
    QvAsciiString zurId;
    // Handed to the socket assembly when the transport is built.
    uint8 secure = 0;
    uint8 reserved = 0;

    // Back to the initial values.
    void reset() { *this = ConnectProperties(); }

    // Writes the request at the writer's position. Methods 1 and 2: the binary
    // form (nothing for a version of 10 or lower), its 16-bit length counting
    // itself written last; eTooMany (2011) when a ticket or the whole request
    // passes 65535 bytes. Methods 3 and 4: the hello, or the legacy join for
    // version 1; eTooMany when a request line passes its bound (128 or 256
    // bytes) rather than sending it cut. eInvalidType (2026) for any other
    // method. Otherwise the writer's failure, else eNoError.
    int32 serialize(QvMemWriter& writer) const;
};

} // namespace comm::session::rpc
