#pragma once
// The gateway side of the binary join, for the gateway peer's join mode: the
// request as the peer reads it and the answer it writes.
//
// Request: an optional "JOIN", then a frame whose 16-bit length counts
// itself: marker 2 (when present), 16-bit version, method byte, 32-bit
// neighbour id, flags byte, for method 2 the ticket name (32-bit count and
// UTF-8) and the ticket (16-bit count and bytes), then a 16-bit trailer.
// Answer: "JOIN" when the request had it, then a frame with marker 2,
// version 14, the request's method, the configured 32-bit result, the ticket
// name, for method 1 the ticket, and the trailer 0. Big-endian throughout.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qvtest {

inline constexpr std::string_view kJoinSignature = "JOIN";

enum class GatewayJoinMode {
    eAnswer,              // answer, then read and count what follows until the client closes
    eCloseAfterRequest,   // close once the request is read
    eCloseAfterAnswer,    // answer, then close
    eDelayAnswer,         // wait `delay`, then answer as eAnswer
    eNoAnswer,            // never answer; read until the client closes
};

struct GatewayJoin {
    GatewayJoinMode mode = GatewayJoinMode::eAnswer;
    std::uint32_t resultCode = 2000;
    std::string ticketName = "t1";
    std::string ticket = "12345678";
    std::chrono::milliseconds delay{0};
};

struct GatewayJoinRequest {
    bool signature = false;
    std::uint16_t length = 0;
    std::optional<std::uint8_t> marker;
    std::uint16_t version = 0;
    std::uint8_t method = 0;
    std::uint32_t neighborId = 0;
    std::uint8_t flags = 0;
    std::string ticketName;   // method 2
    std::string ticket;       // method 2
    std::uint16_t trailer = 0;
};

// The request in the frame (its length field first); nothing when a field
// runs past the frame.
std::optional<GatewayJoinRequest> parseGatewayJoinRequest(std::string_view frame, bool signature);
// The bytes the peer writes for the request.
std::string gatewayJoinAnswer(const GatewayJoinRequest& request, const GatewayJoin& join);

}  // namespace qvtest
