// libFuzzer target for the readers of a peer's first and later bytes: the
// classifier sees every prefix of the input, and a fake-SSL acceptor and
// initiator each get the input whole and in cuts chosen by its first byte. The
// classifier's "neither" never turns into another answer with more bytes, and
// never waits past the hello's compared length; each handler delivers the same
// bytes and fails the same way however the input is cut, and never delivers an
// empty or oversized packet.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "comm/io/crypto/CryptoClassifier.h"
#include "comm/io/crypto/FakeSSLHandler.h"
#include "comm/io/crypto/FakeSslRecords.h"
#include "tests/support/comm/RecordingStack.h"
#include "tests/support/comm/TestComponent.h"

namespace {

using namespace comm::io::crypto;
namespace cs = comm::stack;

// A creator that makes nothing: the classifier's decision is what is checked.
struct RefusingCreator final : ICryptoHandlerCreator
{
    int32 create(std::shared_ptr<comm::io::handler::IProtocolHandler>&) override { return 2021; }
};

struct CollectingFactory final : IUpperStackFactory
{
    int32 createStack(uint32, cs::StackPtr& out) override
    {
        const int32 code = cs::createStack(top);
        out = top;
        return code;
    }
    std::shared_ptr<qvtest::TestComponent> top;
};

void checkClassifier(const uint8_t* data, size_t size)
{
    const auto tls = std::make_shared<RefusingCreator>();
    const auto fake = std::make_shared<RefusingCreator>();
    CryptoClassifier classifier(tls, fake, std::make_shared<CryptoStats>());
    bool neither = false;
    for (size_t n = 0; n <= std::min<size_t>(size, 128); ++n) {
        const QvMemBlock prefix(data, static_cast<uint32>(n));
        std::shared_ptr<comm::io::handler::IProtocolHandler> handler;
        const int32 result = classifier.classify(prefix, handler);
        if (handler) std::abort();
        if (neither && result != 1000) std::abort();
        if (result == 1000) neither = true;
        if (result == 1005 && n >= fakessl::kHelloComparedSize) std::abort();
        if (result != 1000 && result != 1005 && result != 2021) std::abort();
    }
}

struct Outcome
{
    std::string received;
    bool failed = false;
};

Outcome feedHandler(int32 role, const uint8_t* data, size_t size, uint8_t cutSeed)
{
    std::shared_ptr<qvtest::RecordingStack> owner;
    cs::createStack(owner, u"Owner");
    const auto upper = std::make_shared<CollectingFactory>();
    std::shared_ptr<FakeSSLHandler> handler;
    cs::createStack(handler, role, UpperStackFactory{upper, 0});
    handler->copyStackId(cs::StackId{owner, {}, 0, 0});
    Outcome outcome;
    size_t at = 0;
    uint32_t state = cutSeed;
    while (at < size) {
        size_t cut = size - at;
        if (cutSeed != 0) {
            state = state * 1103515245u + 12345u;
            cut = std::min<size_t>(cut, 1 + (state >> 16) % 300);
        }
        cs::PacketList packets{qvtest::packetOf(std::vector<uint8>(data + at, data + at + cut))};
        if (handler->push(packets) > 2000) outcome.failed = true;
        at += cut;
    }
    if (upper->top) {
        outcome.received = upper->top->received;
        if (upper->top->largestPush > fakessl::kMaxRecordPayload) std::abort();
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 18) return 0;
    const uint8_t cutSeed = data[0];
    ++data;
    --size;
    checkClassifier(data, size);
    for (const int32 role : {FakeSSLHandler::kAcceptor, FakeSSLHandler::kInitiator}) {
        const Outcome whole = feedHandler(role, data, size, 0);
        const Outcome cut = feedHandler(role, data, size, cutSeed == 0 ? 1 : cutSeed);
        if (whole.received != cut.received || whole.failed != cut.failed) std::abort();
    }

    cs::PacketList records;
    QvMemBlock block(data, static_cast<uint32>(size));
    QvMemReader over(block);
    extractFakeSslRecords(over, records);
    for (const auto& record : records)
        if (record->payloadSize() == 0 || record->payloadSize() > fakessl::kMaxRecordPayload) std::abort();
    return 0;
}
