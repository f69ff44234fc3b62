/*
 * Both requests clear their output before refusing, so no caller keeps a stale id or channel.
 */
#include "comm/io/async/DisabledAsyncProvider.h"

namespace comm::io::async {

int32 DisabledAsyncProvider::newDeviceId(int64& out)
{
    out = 0;
    return 2018;
}

int32 DisabledAsyncProvider::openChannel(const ChannelSpecification&, std::shared_ptr<IAsyncChannel>& out)
{
    out.reset();
    return 2018;
}

} // namespace comm::io::async
