#pragma once
// A channel of a transport stack as its two numbers, for instance {neighbour,
// channel}: its link id (see ChannelId.h) and its text "[first, second]".

#include "comm/transport/stack/ChannelId.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::transport::stack {

struct ChannelIdPair
{
    int32 first = 0;
    int32 second = 0;

    int64 linkId() const { return channelLinkId(first, second); }
    QvString text() const
    {
        QvString out;
        out.format(u"[%d, %d]", first, second);
        return out;
    }
    bool operator==(const ChannelIdPair&) const = default;
};

} // namespace comm::transport::stack
