#pragma once
// Whole frames (ProxyScriptWire.h) over the stream socket between a proxy
// script caller and its sandbox worker, for both sides.

#include <chrono>
#include <cstddef>
#include <string_view>

#include "platform/winhttp/ProxyScriptWire.h"

namespace platform::winhttp {

enum class ChannelRead { kFrame, kTimedOut, kEnded };

// Writes all the bytes; false when the other side is gone (never SIGPIPE).
bool sendOnChannel(int fd, std::string_view bytes);

// Reads the next frame of at most maxFrameBytes, waiting until deadline
// (time_point::max() waits as long as it takes). kEnded at the end of the
// stream, on an error, or on a frame that breaks the framing rules.
ChannelRead receiveFromChannel(int fd, std::size_t maxFrameBytes, std::chrono::steady_clock::time_point deadline,
                               wire::Frame& frame);

}  // namespace platform::winhttp
