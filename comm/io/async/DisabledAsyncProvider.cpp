#include "comm/io/async/DisabledAsyncProvider.h"

namespace comm::io::async {

int32 DisabledAsyncProvider::newDeviceId(int64& out)
{
    out = 0;
    return 2018;
}

} // namespace comm::io::async
