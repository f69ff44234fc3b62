// Cost of reading an HTTP response as the head and body stages do: the head of
// 100 headers line by line into JHttpResponseHeadParser, and chunked bodies
// (1,024 chunks of 16 bytes; 64 KiB in 4 KiB chunks) through
// JHttpChunkedResponseReader. The response waits whole in a socket pair, so
// only the reading and parsing are timed.

#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sockets/JHttp/JHttpChunkedResponseReader.h"
#include "sockets/JHttp/JHttpResponseHeadParser.h"
#include "sockets/JScheduler/JSocket.h"

namespace {

using namespace sockets;

// A JSocket over one end of a socket pair, the other end kept for writing.
class PairedSocket final : public jscheduler::JSocket
{
public:
    static std::shared_ptr<PairedSocket> make(const std::string& bytes)
    {
        int pair[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, pair);
        int size = 1 << 20;
        ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        ::send(pair[1], bytes.data(), bytes.size(), 0);
        ::close(pair[1]);
        return std::make_shared<PairedSocket>(pair[0]);
    }
    explicit PairedSocket(int handle) { _setHandle(handle); }
};

std::string headOf100Headers()
{
    std::string wire = "HTTP/1.1 200 OK\r\n";
    for (int index = 0; index < 100; ++index) {
        wire += "X-Header-" + std::to_string(index) + ": value number " + std::to_string(index) +
                " of a header-heavy response\r\n";
    }
    return wire + "Content-Length: 0\r\n\r\n";
}

std::string chunkedBody(size_t total, size_t chunk)
{
    std::string wire;
    char sizeLine[32];
    for (size_t sent = 0; sent < total; sent += chunk) {
        std::snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", chunk);
        wire += sizeLine;
        wire.append(chunk, 'c');
        wire += "\r\n";
    }
    return wire + "0\r\n\r\n";
}

void BM_HeadOf100Headers(benchmark::State& state)
{
    const std::string wire = headOf100Headers();
    std::vector<char> line(4096);
    for (auto _ : state) {
        state.PauseTiming();
        auto socket = PairedSocket::make(wire);
        state.ResumeTiming();
        jhttp::JHttpResponseHeadParser head;
        auto step = jhttp::JHttpResponseHeadParser::Step::eMore;
        while (step == jhttp::JHttpResponseHeadParser::Step::eMore) {
            uint32 consumed = 0;
            bool endOfStream = false;
            const QvResult read = socket->readLine(line.data(), 4095, consumed, endOfStream);
            if (read.failed()) break;
            step = head.takeLine(std::string_view(line.data(), std::strlen(line.data())), consumed,
                                 read.getCode() == QvStatus::eTruncated);
        }
        benchmark::DoNotOptimize(head.response().headers().size());
    }
}
BENCHMARK(BM_HeadOf100Headers);

void BM_ChunkedBody(benchmark::State& state)
{
    const std::string wire = chunkedBody(static_cast<size_t>(state.range(0)), static_cast<size_t>(state.range(1)));
    std::vector<uint8> body(65536);
    for (auto _ : state) {
        state.PauseTiming();
        auto socket = PairedSocket::make(wire);
        state.ResumeTiming();
        jhttp::JHttpChunkedResponseReader reader(socket);
        bool done = false;
        while (!done) {
            uint32 count = 0;
            if (reader.read(body.data(), static_cast<uint32>(body.size()), count, done).failed()) break;
        }
        benchmark::DoNotOptimize(done);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChunkedBody)->Args({16 * 1024, 16})->Args({64 * 1024, 4096});

} // namespace
