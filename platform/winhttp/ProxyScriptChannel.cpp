/*
 * Sends byte strings whole, going on after partial writes and signals. It reads one frame by
 * polling until the deadline and feeding each chunk to a wire::FrameReader, whose state decides
 * whether a frame is complete, still partial or broken.
 */
#include "platform/winhttp/ProxyScriptChannel.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

namespace platform::winhttp {

namespace {

// What one read takes at most.
constexpr std::size_t kReadChunkBytes = 64u * 1024u;

// Milliseconds to wait for in one poll: -1 for no deadline, 0 when it passed.
int pollTimeout(std::chrono::steady_clock::time_point deadline)
{
    if (deadline == std::chrono::steady_clock::time_point::max()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The clamp keeps the count within an int by capping it at 60 seconds. A later deadline just
    // polls again, because a poll that answers 0 loops and works out the timeout anew.
    return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
}

}  // namespace

bool sendOnChannel(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // With MSG_NOSIGNAL a closed peer gives an error instead of SIGPIPE. A write of 0 also
        // fails, so the loop cannot spin.
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

ChannelRead receiveFromChannel(int fd, std::size_t maxFrameBytes, std::chrono::steady_clock::time_point deadline,
                               wire::Frame& frame)
{
    wire::FrameReader reader(maxFrameBytes);
    std::string chunk;
    for (;;) {
        const int timeout = pollTimeout(deadline);
        if (timeout == 0) return ChannelRead::kTimedOut;
        pollfd watched{fd, POLLIN, 0};
        const int ready = ::poll(&watched, 1, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return ChannelRead::kEnded;
        if (ready == 0) continue;
        // Reads no more than reader.wanted() asks for, capped at 64 KiB, so nothing beyond that is
        // taken from the socket.
        chunk.resize(std::min(reader.wanted(), kReadChunkBytes));
        const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
        // EAGAIN means no data was there after all, so poll again.
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return ChannelRead::kEnded;
        const auto state = reader.take(std::string_view(chunk.data(), static_cast<std::size_t>(got)), frame);
        if (state == wire::FrameReader::State::kFrame) return ChannelRead::kFrame;
        if (state == wire::FrameReader::State::kBroken) return ChannelRead::kEnded;
    }
}

}  // namespace platform::winhttp
