// libFuzzer target for chunked response bodies: arbitrary bytes from a peer, delivered
// in pieces of varying size, decode without fault and never past the caller's buffer.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "sockets/JHttp/JHttpChunkedResponseReader.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 15) return 0;
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    {
        auto socket = std::make_shared<sockets::jscheduler::test::HandleSocket>(fds[0]);
        socket->makeNonBlocking();
        sockets::jhttp::JHttpChunkedResponseReader reader(socket);
        const uint32_t capacity = 1 + data[0] % 64;
        std::vector<uint8_t> buffer(capacity + 1, 0xA5);
        if (::write(fds[1], data + 1, size - 1) < 0) return 0;
        ::shutdown(fds[1], SHUT_WR);
        for (int calls = 0; calls < 100000; ++calls) {
            uint32 count = 0;
            bool done = false;
            const QvResult result = reader.read(buffer.data(), capacity, count, done);
            if (count > capacity || buffer[capacity] != 0xA5) std::abort();
            if (done || result.failed()) break;
        }
    }
    ::close(fds[0]);
    ::close(fds[1]);
    return 0;
}
