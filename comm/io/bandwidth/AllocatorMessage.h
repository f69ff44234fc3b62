#pragma once
// The queue messages between an endpoint's allocator agents and the bandwidth
// allocator (queue 6). Every message has category 7, a message type and an
// allocation id; which of the other fields it carries depends on its type.

#include <array>

#include "comm/io/stack/ShapingDirection.h"
#include "comm/queues/IQueueMessage.h"

namespace comm::io::bandwidth {

class AllocatorMessage final : public queues::IQueueMessage
{
public:
    static constexpr int32 kCategory = 7;
    enum Type : int32
    {
        kRegister = 0,     // to the allocator: cookie, name
        kRegistered = 1,   // from the allocator: cookie, granted id
        kRelease = 2,      // to the allocator: id
        kValue = 3,        // from the allocator: id, value
        kStatus = 4,       // from the allocator: selector (0 or 1), value
        kDemand = 5,       // to the allocator: id, demand record
        kRenew = 6,        // to the allocator: id
        kReport = 9,       // to the allocator: kind (0, 1 or 2), three values
    };

    AllocatorMessage(int32 messageType, int32 allocationId) : messageType(messageType), allocationId(allocationId) {}

    int32 type() const override { return kCategory; }
    bool hasSource() const override { return source != 0; }
    void setSource(int32 queueId) override { source = queueId; }

    int32 messageType;
    int32 allocationId;
    int32 source = 0;
    uint64 cookie = 0;
    QvString name;
    uint16 value = 0;
    int32 selector = 0;
    stack::ShapingDirection demand;
    int32 kind = 0;
    std::array<uint64, 3> values{};
};

} // namespace comm::io::bandwidth
