#pragma once
// The proxy authentication record that travels in a flat connection record. The
// proxy authentication of the detection layer fills it; only the scheme is read
// in this library's own code (getAuthSchemeName).

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

struct ProxyAuthRecord
{
    // Schemes.
    static constexpr int32 kSchemeBasic = 1;
    static constexpr int32 kSchemeDigest = 2;
    static constexpr int32 kSchemeNtlm = 3;
    static constexpr int32 kSchemeKerberos = 4;
    static constexpr int32 kSchemeNegotiate = 5;

    uint32 status = 0;         // 0, or the HTTP status that asked for credentials (401, 407)
    int32 scheme = 0;
    uint32 credentialKind = 0; // 0, 1 the logged-on user's own, 2 from the credentials store
    QvString text;             // the challenge the scheme was chosen from
};

} // namespace sockets::jinet
