#pragma once
// The type of a proxy as proxy discovery and connection records carry it. Values
// outside the table may arrive from stored records and are kept as they are.

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

enum JProxyType : int32
{
    eProxyNone = 0,
    eProxyHttp = 1,
    eProxySocks = 2,
};

// "None", "HTTP", "SOCKS"; "Unknown" for any other value.
const QvChar* proxyTypeName(int32 type);

// "<host text>:<port>", or "<host text> : <port>" when spaced, cut at 64 characters:
// the text of a proxy in descriptions, logs and credentials keys.
QvString formatProxyText(const QvString& hostText, uint16 port, bool spaced);

} // namespace sockets::jinet
