// libFuzzer target for the RPC message reader: any payload ends in a message
// or a failure code, and the content getters of a parsed message read only
// inside its body.
#include <cstdint>
#include <cstdlib>

#include "comm/routing/rpc/RpcMessageParser.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    QvMemStore payload;
    if (size > 0) payload.write(data, static_cast<uint32>(size), 0);
    QvMemReader reader(payload);
    comm::routing::rpc::RpcMessagePtr message;
    const int32 code = comm::routing::rpc::parse(reader, message);
    if ((code == 2000) != (message != nullptr)) std::abort();
    if (!message) return 0;
    if (message->body().getSize() >= size) std::abort();
    QvContainer xml;
    message->getXmlContent(xml);
    QvMemBlock binary;
    if (message->getBinaryContent(binary) == 2000 && binary.getSize() > message->body().getSize()) std::abort();
    return 0;
}
