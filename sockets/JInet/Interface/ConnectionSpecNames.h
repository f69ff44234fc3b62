#pragma once
// The words that logs and the technical report use for the codes of a flat
// connection record.

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

struct ProxyAuthRecord;

// 1 "Direct", 2 "via HTTP proxy", 4 "via SOCKS proxy", 8 "via transparent HTTP
// proxy", 32 "SSL"; any other value (also a combination) "Unknown".
const QvChar* getConnectionMethodName(uint32 method);
// 1 "HTTP", 2 "SOCKS"; any other value "None".
const QvChar* getProxyTypeName(int32 proxyType);
// The record's scheme: 1 "Basic", 2 "Digest", 3 "NTLM", 4 "Kerberos",
// 5 "Negotiate"; any other "Unknown".
const QvChar* getAuthSchemeName(const ProxyAuthRecord& record);

} // namespace sockets::jinet
