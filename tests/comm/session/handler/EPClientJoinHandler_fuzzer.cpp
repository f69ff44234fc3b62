// libFuzzer target for the join answer readers: the first byte picks the
// request's method and version (binary and HTTP, every preset the handler can
// meet) and whether the signature and framing are on, the second the size of
// the cuts; the rest is the gateway's answer, appended cut by cut as the
// handler accumulates it. Every read ends in more-needed, a failure or an
// answer that lies inside the accumulated bytes and inside one frame.
#include <cstdint>
#include <cstdlib>

#include "comm/logging/SimpleTag.h"
#include "comm/session/handler/EPClientJoinHandler.h"
#include "runtime/Shared/Memory/QvMemStore.h"

namespace {

constexpr uint16 kVersions[] = {0, 1, 2, 10, 11, 13, 14, 15};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using comm::session::handler::EPClientJoinHandler;
    if (size < 2 || size > (1 << 18)) return 0;
    const uint8 choice = data[0];
    const size_t cut = 1 + data[1] % 64;
    comm::session::rpc::ConnectProperties request;
    request.method = 1 + (choice & 0x07) % 5;
    request.protocolVersion = kVersions[(choice >> 3) & 0x07];
    const bool signature = (choice & 0x40) != 0;
    const bool framed = (choice & 0x80) != 0;
    static const comm::logging::SimpleTag tag(u"EPClientJoinHandler");

    QvMemStore accumulated;
    for (size_t offset = 2; offset < size; offset += cut) {
        const size_t step = size - offset < cut ? size - offset : cut;
        accumulated.write(data + offset, static_cast<uint32>(step), accumulated.getSize());
        comm::session::rpc::ConnectResponse response(request);
        uint32 consumed = 0;
        const int32 code = EPClientJoinHandler::parseAnswer(accumulated, signature, framed, response, consumed, tag);
        if (code == 1005) {
            if (consumed != 0) std::abort();
            continue;
        }
        if (code != 2000) return 0;
        if (consumed > accumulated.getSize()) std::abort();
        if (framed && consumed > EPClientJoinHandler::kMaxAnswerBytes) std::abort();
        if (response.ticket.getSize() > 0xFFFF) std::abort();
        return 0;
    }
    return 0;
}
