/*
 * Formats and compares socket device descriptors.
 */
#include "comm/io/socket/SocketDescriptor.h"

namespace comm::io::socket {

QvString SocketDescriptor::text() const
{
    QvString out;
    out.formatLimited(kTextLimit, u"so(%I64d)%c", id(), transportLetter(_transport));
    return out;
}

bool SocketDescriptor::equals(const device::DeviceDescriptor& other) const
{
    // The kind check makes the cast below valid. The same id with another transport is a different
    // descriptor.
    if (other.kind() != kSocketKind)
        return false;
    const auto& socket = static_cast<const SocketDescriptor&>(other);
    return socket.id() == id() && socket.transport() == _transport;
}

} // namespace comm::io::socket
