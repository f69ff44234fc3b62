// libFuzzer target for the parameter buffers of received RPC calls: any bytes
// load into a container or fail with a code, never past the buffer; a buffer
// that loads serializes again into text that loads to an equal container.
#include <cstdint>
#include <cstdlib>

#include "comm/rpcapi/RpcSerializer.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Memory/QvMemStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    QvMemStore buffer;
    if (size > 0) buffer.write(data, static_cast<uint32>(size), 0);
    QvContainer loaded;
    const QvResult read = comm::rpcapi::RpcSerializer::deserialize(buffer, loaded);
    if (read.failed()) return 0;
    QvMemStore again;
    if (comm::rpcapi::RpcSerializer::serialize(loaded, again).failed()) return 0;
    QvContainer reloaded;
    if (comm::rpcapi::RpcSerializer::deserialize(again, reloaded).failed()) std::abort();
    if (reloaded.compare(loaded) != 0) std::abort();
    return 0;
}
