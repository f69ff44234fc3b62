/*
 * Formats a descriptor's id as its text, bounded by kTextLimit.
 */
#include "comm/io/device/DeviceDescriptor.h"

namespace comm::io::device {

QvString DeviceDescriptor::text() const
{
    QvString out;
    out.formatLimited(kTextLimit, u"id(%I64d)", _id);
    return out;
}

} // namespace comm::io::device
