#pragma once
// The gateway's answer to a join request, read from its binary form (every
// method but 3 and 4) or its HTTP form (methods 3 and 4). The caller presets
// the request's method and version before parsing.
//
// Bounds: the binary form is read only inside its own 16-bit length (at most
// 65535 bytes, ticket and ticket name included); the HTTP form reads only the
// reader's window and keeps nothing but the numbers it parses.

#include "comm/session/rpc/ConnectProperties.h"
#include "runtime/Shared/Code/QvResultCodes.h"

class QvMemReader;

namespace comm::session::rpc {

struct ConnectResponse
{
    int32 method = kBinaryJoin;
    uint16 protocolVersion = kCurrentJoinVersion;
    int32 resultCode = QvError::eNoError;
    QvString ticketName;
    QvMemStore ticket;
    uint8 rpcVersion = 0;

    ConnectResponse() = default;
    // Preset for parsing the answer to this request.
    explicit ConnectResponse(const ConnectProperties& request)
        : method(request.method), protocolVersion(request.protocolVersion)
    {
    }

    void reset() { *this = ConnectResponse(); }

    // Reads the answer from the reader's position: eNoError (the reader then
    // stands after it); eInProgress (1005, HTTP only) while it is incomplete.
    // Binary: eVerifyFailed (2022) when the length says more than is there or
    // less than itself; eBadProtocol (2025) for a marker other than 2;
    // eInvalidType (2026) for a method other than 1 or 2; eEnd (2014) for a
    // field that runs past the length. HTTP: eBadProtocol for a status line
    // without two blanks; eUnexpected (2020) for a status other than 200;
    // eNotFound (2008) for a missing header; eBadFormat (2017) for an empty or
    // non-numeric value.
    int32 parse(QvMemReader& reader);
};

} // namespace comm::session::rpc
