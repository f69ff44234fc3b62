// libFuzzer target for the frames between a proxy script caller and its
// sandbox worker: the worker runs scripts from the network, so any bytes from
// it must give bounded frames, messages that encode back to what was read, or
// a refusal, and no fault.
// Built and run by scripts/fuzz.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/winhttp/ProxyScriptWire.h"

namespace wire = platform::winhttp::wire;

namespace {

// Each message that decodes must encode back to the same frame body.
void checkBody(const wire::Frame& frame)
{
    const std::string framed = wire::encodeFrame(frame.kind, frame.body);
    if (const auto request = wire::decodeEvaluate(frame.body)) {
        if (wire::encodeEvaluate(*request) != wire::encodeFrame(wire::MessageKind::kEvaluate, frame.body)) std::abort();
    }
    if (const auto result = wire::decodeResult(frame.body)) {
        if (wire::encodeResult(*result) != wire::encodeFrame(wire::MessageKind::kResult, frame.body)) std::abort();
    }
    if (const auto answer = wire::decodeLookupAnswer(frame.body)) {
        if (wire::encodeLookupAnswer(*answer) != wire::encodeFrame(wire::MessageKind::kLookupAnswer, frame.body)) {
            std::abort();
        }
    }
    if (framed.size() != wire::kFrameLengthBytes + 1 + frame.body.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    // The first byte picks the reader's bound, so that small bounds are reached.
    const std::size_t bound = size == 0 ? wire::kMaxLookupFrameBytes : 1 + static_cast<unsigned char>(rest[0]) * 16;
    if (!rest.empty()) rest.remove_prefix(1);
    wire::FrameReader reader(bound);
    while (!rest.empty()) {
        const std::size_t wanted = reader.wanted();
        if (wanted == 0) {
            if (!reader.broken()) std::abort();
            break;
        }
        // Feed in uneven pieces: never more than the reader asked for.
        const std::size_t piece = std::min<std::size_t>({wanted, rest.size(), 1 + (rest.size() % 7)});
        wire::Frame frame;
        const auto state = reader.take(rest.substr(0, piece), frame);
        rest.remove_prefix(piece);
        if (state == wire::FrameReader::State::kFrame) {
            if (frame.body.size() + 1 > bound) std::abort();
            checkBody(frame);
        }
    }
    return 0;
}
