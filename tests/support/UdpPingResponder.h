#pragma once
// The UDP side of a gateway on loopback, for tests of the UDP ping: a 16-byte
// datagram made of "PING" and the 12-byte ping value gets "PONG" and the same
// 12 bytes back. The value is the test's: it passes the same one to the
// responder and to the client.
//
// The constructor binds before it returns and serves on one thread; the
// destructor stops it (bounded, joins). It also stops by itself after
// options.lifetime. Every datagram is recorded with its arrival time, before
// any answer is sent.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/PeerLifetime.h"

namespace qvtest {

using UdpPingValue = std::array<std::uint8_t, 12>;

// How the responder answers a ping (a datagram other than a ping is never
// answered).
enum class UdpPingReply {
    eEcho,         // "PONG" and the ping value
    eSilent,       // nothing
    eWrongTail,    // "PONG" and a 12-byte tail that differs from the ping value
    eShortAnswer,  // the first 8 bytes of the right answer
};

struct UdpPingResponderOptions {
    // A numeric address of 127.0.0.0/8 or "::1"; port 0 picks a free port.
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;
    UdpPingReply reply = UdpPingReply::eEcho;
    std::chrono::milliseconds lifetime = std::chrono::seconds(120);
};

struct UdpDatagramRecord {
    std::chrono::steady_clock::time_point arrival;
    std::string bytes;     // as received (at most 64 bytes kept)
    bool isPing = false;   // "PING" and the configured ping value, 16 bytes
    bool answered = false;
};

// The 16 bytes of a ping or of its pong for value.
std::string udpPing(const UdpPingValue& value);
std::string udpPong(const UdpPingValue& value);

class UdpPingResponder {
public:
    // Throws std::runtime_error when the address cannot be bound.
    explicit UdpPingResponder(const UdpPingValue& pingValue, UdpPingResponderOptions options = {});
    ~UdpPingResponder();

    UdpPingResponder(const UdpPingResponder&) = delete;
    UdpPingResponder& operator=(const UdpPingResponder&) = delete;

    const std::string& address() const { return _options.address; }
    std::uint16_t port() const { return _port; }

    // Every datagram received so far, in order of arrival.
    std::vector<UdpDatagramRecord> datagrams() const;
    // The arrival times of the pings among them.
    std::vector<std::chrono::steady_clock::time_point> pingArrivals() const;
    // Waits (bounded by timeout) until count datagrams have arrived.
    bool waitForDatagrams(std::size_t count, std::chrono::milliseconds timeout) const;

    // Stops serving now; what the destructor does. Idempotent.
    void stop();

private:
    void serve();
    std::string answerTo(bool isPing) const;

    UdpPingValue _pingValue;
    UdpPingResponderOptions _options;
    PeerLifetime _lifetime;
    int _socket = -1;
    std::uint16_t _port = 0;

    mutable std::mutex _lock;
    mutable std::condition_variable _changed;
    std::vector<UdpDatagramRecord> _records;
    std::thread _thread;
};

}  // namespace qvtest
