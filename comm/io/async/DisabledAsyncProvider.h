#pragma once
// The asynchronous-io provider of a system without asynchronous io: it starts
// and stops, and refuses every request with 2018.

#include <memory>

#include "comm/io/async/IAsyncChannel.h"
#include "comm/thread/IJoinable.h"

namespace comm::io::async {

class DisabledAsyncProvider final : public comm::thread::IJoinable
{
public:
    int32 start() override { return 2000; }
    int32 stop() override { return 2000; }
    int32 join(int32) override { return 2000; }

    // 2018.
    int32 newDeviceId(int64& out);
    // 2018.
    int32 openChannel(const ChannelSpecification& specification, std::shared_ptr<IAsyncChannel>& out);
};

} // namespace comm::io::async
