/*
 * Builds an endpoint's text and hash from its host text and port.
 */
#include "comm/io/socket/Endpoint.h"

#include "runtime/Shared/Strings/QvCRTStrings.h"

namespace comm::io::socket {

namespace {
constexpr uint32 kTextLimit = 128;
} // namespace

Endpoint::Endpoint(QvString hostText, uint16 portNumber) : port(portNumber)
{
    // An empty host text keeps the default 0.0.0.0.
    if (hostText.getLength() > 0)
        host = std::move(hostText);
}

QvString Endpoint::text() const
{
    QvString out;
    out.formatLimited(kTextLimit, u"%s:%d", host.getText(), static_cast<int32>(port));
    return out;
}

uint32 Endpoint::hash() const
{
    // For host hash h and port 443 this is (h + 629) x 37 + 443, wrapping at 32 bits.
    return (hashText(host) + 629u) * 37u + port;
}

uint32 hashText(const QvString& text)
{
    return hashBytes(text.getText(), text.getNumBytes(), 0);
}

} // namespace comm::io::socket
