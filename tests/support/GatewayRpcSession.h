#pragma once
// The RPC side of the gateway peer: what the gateway speaks on a connection
// after the join, without sockets, so that its table test can drive it with
// hand-written bytes. It reads the transport wire of the endpoint's settings
// (wide frames, keep-alive bytes, protocol byte 1, "deprecated" flow-control
// fields, the 8-byte channel id and the fragmentation byte) through the
// independent codec, parses RPC requests (priority byte, counted qvxml header,
// body) and answers each on the channel it came on, in the older reply form:
// the XML part holds "qvResult" and "params".
//
//   "REMOTELOGGING.1"/"test"              qvResult 2000, empty params
//   "SrvrMgmt.1"/"getWizardIPRanges"      qvResult 2000, params "WizardIPRanges" = options.wizardIpRanges
//   any other procedure                   the error class 8102
//
// Every data packet is acknowledged at once: on the first answer that goes
// out with it, or bare when none does, or bare ahead of the answers when the
// packets read fill the sender's window while other requests are still
// arriving in pieces (their senders wait for nothing but the
// acknowledgement); a keep-alive goes out after kKeepAlivePeriod without
// sending. Used by one thread.
//
// The session keeps a record of every request it parsed (requests()) unless
// options.record is off: then it keeps of a call only what answering it
// needs, and nothing once it is answered, so that a benchmark's server costs
// the same on its millionth call as on its first.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/Shared/Container/QvContainer.h"
#include "tests/support/RpcWireCodec.h"

namespace qvtest {

// How the peer answers the requests it parsed.
enum class GatewayRpcMode {
    eAnswer,            // at once
    ePlaceholderFirst,  // the first request of each message id gets the placeholder class 8100, a resend the answer
    eErrorClass,        // the error class of options.errorClass (an empty binary reply)
    eNoAnswer,          // never
    eCloseMidCall,      // the first request closes the connection unanswered; later connections answer
    eDelay,             // options.delay after the request
};

struct GatewayRpcOptions {
    GatewayRpcMode mode = GatewayRpcMode::eAnswer;
    std::int32_t errorClass = 8200;
    std::chrono::milliseconds delay{0};
    // The "WizardIPRanges" text of the address-range answer.
    std::string wizardIpRanges;
    // Whether every request parsed is kept (GatewayRpcSession::requests(),
    // the gateway peer's connection record); the answers are the same either way.
    bool record = true;
};

// The parameters in the XML part of a request, read into a container the
// first time they are looked at, so that a peer answering large requests does
// not parse what no test reads; shared by the copies of a request (records are
// copied as they grow) and safe to read from any thread. Empty when the
// request has none or they do not load. The message is kept until then, and
// let go once they are read.
class GatewayRpcParams {
public:
    // No parameters.
    GatewayRpcParams();
    explicit GatewayRpcParams(std::unique_ptr<rpcwire::WireMessage> message);

    const QvContainer& operator*() const;
    const QvContainer* operator->() const { return &**this; }

private:
    struct Source {
        std::unique_ptr<rpcwire::WireMessage> message;
        std::once_flag read;
        std::optional<QvContainer> params;
    };
    std::shared_ptr<Source> _source;
};

// One request as the peer parsed it.
struct GatewayRpcRequest {
    std::uint8_t priority = 0;
    std::int32_t channelFirst = 0;
    std::int32_t channelSecond = 0;
    std::int32_t messageId = 0;
    std::int32_t timeout = 0;  // seconds, from the request route
    std::string service;
    std::string procedure;
    GatewayRpcParams params;
    std::int32_t answeredWith = 0;  // the rpcError sent back, 0 while unanswered
};

class GatewayRpcSession {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kKeepAlivePeriod{10};
    static constexpr std::uint8_t kProtocolId = 1;
    // The endpoint's flow-control window ("tokens"): packets it sends before
    // it waits for an acknowledgement.
    static constexpr std::uint16_t kSenderWindow = 4;

    // The endpoint's transport settings.
    static rpcwire::WireSettings endpointWire();

    // answerMidCall: whether eCloseMidCall has already closed a connection (the
    // peer's later connections answer).
    GatewayRpcSession(GatewayRpcOptions options, bool answerMidCall, Clock::time_point now);

    struct Output {
        std::vector<std::uint8_t> bytes;
        bool close = false;
    };
    // Reads bytes of the stream and appends what goes back. false (and close)
    // for bytes that are not this wire. readBytes then answerRead.
    bool receive(const std::vector<std::uint8_t>& bytes, Clock::time_point now, Output& out);
    // The first half: takes the bytes apart and keeps the requests they
    // complete for answerRead. When requests wait, the sender's window is
    // full and other requests are still arriving in pieces, the
    // acknowledgement is appended at once, so that a caller can send it before
    // the answers are worked out.
    bool readBytes(const std::vector<std::uint8_t>& bytes, Clock::time_point now, Output& out);
    // The second half: answers the requests read (the first answer carries
    // what is still unacknowledged) and acknowledges the rest bare.
    bool answerRead(Clock::time_point now, Output& out);
    // What is due at now: delayed answers, a keep-alive.
    void poll(Clock::time_point now, Output& out);
    // When poll has something to do next.
    Clock::time_point nextPoll() const;

    // Every request parsed, in order; empty when options.record is off.
    const std::vector<GatewayRpcRequest>& requests() const { return _requests; }
    int keepAlivesReceived() const { return _keepAlivesReceived; }
    int acknowledgementsReceived() const { return _acknowledgementsReceived; }
    // Whether this connection was closed in the middle of a call.
    bool closedMidCall() const { return _closedMidCall; }

private:
    // A request waiting for its answer: what answering needs (its params are
    // not read), and where it is recorded.
    struct DueAnswer {
        Clock::time_point at;
        GatewayRpcRequest request;
        std::optional<std::size_t> recorded;
    };

    // A whole request payload as it came off one channel.
    struct ReadMessage {
        std::int32_t channelFirst = 0;
        std::int32_t channelSecond = 0;
        std::vector<std::uint8_t> payload;
    };

    bool _onMessage(const ReadMessage& read, Clock::time_point now, Output& out);
    // Answers the request (an unknown procedure with the error class 8102
    // instead of a delivery) and notes the answer in its record, if any.
    void _answer(const GatewayRpcRequest& request, std::optional<std::size_t> recorded, std::int32_t rpcError,
                 Clock::time_point now, Output& out);
    // The XML part of a delivered answer, the same for every call of a procedure.
    const std::vector<std::uint8_t>& _deliveredBody(bool ranges);
    void _send(const std::vector<std::uint8_t>& frames, Clock::time_point now, Output& out);

    GatewayRpcOptions _options;
    bool _answerMidCall;
    rpcwire::WireSettings _wire;
    rpcwire::FrameReader _reader;
    rpcwire::Reassembler _reassembler;
    std::vector<GatewayRpcRequest> _requests;
    // The message ids seen, kept in ePlaceholderFirst mode only: a resend is
    // told from a first request by them.
    std::unordered_set<std::int32_t> _messageIdsSeen;
    // Reused for every answer (cleared, not made anew).
    QvContainer _answerHeader;
    QvContainer _answerRoute;
    std::optional<std::vector<std::uint8_t>> _testBody;
    std::optional<std::vector<std::uint8_t>> _rangesBody;
    std::vector<DueAnswer> _due;
    std::vector<ReadMessage> _read;
    // Bytes that are not this wire arrived: the connection ends once the
    // requests before them are answered.
    bool _foreignBytes = false;
    std::uint16_t _pendingAcknowledgements = 0;
    Clock::time_point _lastSent;
    int _keepAlivesReceived = 0;
    int _acknowledgementsReceived = 0;
    bool _closedMidCall = false;
};

}  // namespace qvtest
