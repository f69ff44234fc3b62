#include "comm/io/socket/ConnectListenerDescriptor.h"

namespace comm::io::socket {

QvString ConnectListenerDescriptor::text() const
{
    // The whole 64-bit id: a device id past 32 bits must not name another device.
    QvString out;
    out.formatLimited(kTextLimit, u"fd(%I64d)", id());
    return out;
}

} // namespace comm::io::socket
