#pragma once
// A message carried between platform threads through numbered queues. Messages
// are held and passed by shared pointer; queue id 0 means no queue.

#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::queues {

enum MessageType : int32
{
    kUnknownMessage = 0,
    kQueueMessage = 1,
    kScheduleMessage = 2,
    kLogMessage = 3,
    kStatsMessage = 4,
    kCryptoMessage = 5,
    kBandwidthMessage = 6,
    kMomMessage = 7,
    kSipMessage = 8,
};

// The name of a message type in log texts ("schedule"...); "?" for any other value.
const QvChar* messageTypeName(int32 type);

class IQueueMessage
{
public:
    virtual ~IQueueMessage() = default;
    virtual int32 type() const = 0;
    virtual bool hasSource() const = 0;
    virtual void setSource(int32 queueId) = 0;
};

} // namespace comm::queues
