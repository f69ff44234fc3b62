#pragma once
// A channel of an asynchronous-io provider: operations are posted and
// completed later by the provider, on its own thread.

#include <memory>
#include <utility>
#include <vector>

#include "comm/io/async/DataOperation.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::io::async {

// What a channel connects to: the server addresses with the one in use, the
// device id, whether it is secure and the transport pair.
struct ChannelSpecification
{
    std::vector<QvString> servers;
    uint32 currentServer = 0;
    int64 deviceId = -1;
    bool secure = false;
    std::pair<int32, int32> transport{0, 0};
};

class IAsyncChannel
{
public:
    virtual ~IAsyncChannel() = default;
    virtual int64 id() const = 0;
    virtual bool isOpen() const = 0;
    virtual int32 open() = 0;
    virtual int32 close() = 0;
    virtual int32 postRead(const std::shared_ptr<DataOperation>& operation) = 0;
    virtual int32 postWrite(const std::shared_ptr<DataOperation>& operation) = 0;
    virtual int32 shutdownRead() = 0;
    virtual int32 shutdownWrite() = 0;
};

} // namespace comm::io::async
