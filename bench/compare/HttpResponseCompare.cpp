// Reading an HTTP response over a loopback TCP connection, against a plain
// socket and http-parser. One long-lived writer thread sends the same response
// bytes to both sides and closes (a thread started per GET would put its start
// and first scheduling on a loaded machine into every GET, which hides the
// reading being compared); the project reads the head line by line from a
// JSocket into JHttpResponseHeadParser, as the head stage does, and the body
// through JHttpChunkedResponseReader (or JSocket::read for a known length), as
// the body stage does; the peer receives into a 64 KiB buffer and runs
// http_parser_execute over it, keeping each header's name and value as strings.
// Both wait for readability with poll whenever the socket has nothing, and
// both receive the body into a buffer kept across GETs.

#include <http_parser.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "SideBySide.h"
#include "sockets/JHttp/JHttpChunkedResponseReader.h"
#include "sockets/JHttp/JHttpResponseHeadParser.h"
#include "sockets/JScheduler/JSocket.h"

namespace {

using namespace sockets;

// Size of both sides' body buffers: projectRead passes it as the byte count to every body read, so
// the vector handed in must hold at least this many bytes.
constexpr size_t kBodyBuffer = 65536;

// Builds the chunked transfer coding: each piece is a hex size line, that many 'c' bytes and CRLF,
// and a zero-size chunk with an empty trailer ends it. For example, total 10 and chunk 4 give
// "4\r\ncccc\r\n4\r\ncccc\r\n2\r\ncc\r\n0\r\n\r\n", because the last piece is min(4, 10 - 8) = 2.
// With total 0 only the terminator is left.
std::string chunkedBody(size_t total, size_t chunk)
{
    std::string wire;
    // Holds the hex digits of any size_t (at most 16) plus CRLF and the terminating NUL.
    char sizeLine[32];
    for (size_t sent = 0; sent < total; sent += chunk) {
        const size_t piece = std::min(chunk, total - sent);
        std::snprintf(sizeLine, sizeof sizeLine, "%zx\r\n", piece);
        wire += sizeLine;
        wire.append(piece, 'c');
        wire += "\r\n";
    }
    return wire + "0\r\n\r\n";
}

// The head has no Content-Length, so both readers must find the end of the body from the chunk
// framing.
std::string chunkedResponse(size_t total, size_t chunk)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n" +
           chunkedBody(total, chunk);
}

// extraHeaders X-Header-N lines weight the head. With total 0 and 100 headers, the work is almost
// all head parsing.
std::string lengthResponse(size_t total, int extraHeaders)
{
    std::string wire = "HTTP/1.1 200 OK\r\nServer: bench\r\nContent-Type: text/plain\r\n";
    for (int index = 0; index < extraHeaders; ++index) {
        wire += "X-Header-" + std::to_string(index) + ": value number " + std::to_string(index) +
                " of a header-heavy response\r\n";
    }
    wire += "Content-Length: " + std::to_string(total) + "\r\n\r\n";
    return wire + std::string(total, 'b');
}

// A listening socket on 127.0.0.1 and one thread that serves it: each
// accepted connection gets the next queued response and is closed.
class ResponseServer
{
public:
    // Binds port 0 on loopback so that the kernel picks a free port, which getsockname reads back.
    // The writer thread starts only after _port is set.
    ResponseServer()
    {
        _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(_listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        _writer = std::thread([this] { _serveQueued(); });
    }
    ~ResponseServer()
    {
        // The null entry goes to the back of the FIFO, so every response queued before it is still
        // served before the writer returns. Joining before closing the listener keeps accept off a
        // closed descriptor.
        queue(nullptr);
        _writer.join();
        ::close(_listener);
    }
    ResponseServer(const ResponseServer&) = delete;
    ResponseServer& operator=(const ResponseServer&) = delete;

    uint16_t port() const { return _port; }

    // The next accepted connection gets the response (alive until then); null ends the writer.
    void queue(const std::string* response)
    {
        {
            // Connections are matched to responses in accept order, so each reader queues exactly
            // one response before it connects. The string is borrowed, not copied.
            std::lock_guard lock(_mutex);
            _responses.push_back(response);
        }
        _queued.notify_one();
    }

private:
    // Waits for a queued entry before accepting, so a connection that arrives early waits in the
    // backlog. Each response is sent whole and then closed; that close is the end of stream that
    // the Content-Length path of projectRead waits for.
    void _serveQueued()
    {
        for (;;) {
            const std::string* response = nullptr;
            {
                std::unique_lock lock(_mutex);
                _queued.wait(lock, [this] { return !_responses.empty(); });
                response = _responses.front();
                _responses.pop_front();
            }
            if (response == nullptr) return;
            const int connection = ::accept(_listener, nullptr, nullptr);
            size_t sent = 0;
            while (sent < response->size()) {
                const ssize_t wrote =
                    ::send(connection, response->data() + sent, response->size() - sent, MSG_NOSIGNAL);
                // A failed or zero send stops sending; the connection is still closed, and
                // whatever was left unsent is dropped.
                if (wrote <= 0) break;
                sent += static_cast<size_t>(wrote);
            }
            ::close(connection);
        }
    }

    int _listener = -1;
    uint16_t _port = 0;
    std::mutex _mutex;
    std::condition_variable _queued;
    // Borrowed pointers, guarded by _mutex; null is the writer's stop signal.
    std::deque<const std::string*> _responses;
    std::thread _writer;
};

// The project: the head and body readers of the HTTP stages over a JSocket.
size_t projectRead(ResponseServer& server, const std::string& response, std::vector<uint8>& body)
{
    // Queued before connecting, so the writer's next accept hands this connection this response.
    server.queue(&response);
    auto socket = std::make_shared<jscheduler::JSocket>();
    socket->open(2, true);
    socket->connectNumeric(u"127.0.0.1", server.port(), 5000);

    jhttp::JHttpResponseHeadParser head;
    std::vector<char> line(4096);
    // Reads up to 4095 bytes per line into the 4096-byte buffer and passes the line on as
    // NUL-terminated text. On eTimeout it waits for readability and retries, and eTruncated tells
    // the parser the line was cut. The loop ends when the parser answers anything but eMore or a
    // read fails.
    for (;;) {
        uint32 consumed = 0;
        bool endOfStream = false;
        const QvResult read = socket->readLine(line.data(), 4095, consumed, endOfStream);
        if (read.getCode() == QvError::eTimeout) {
            socket->waitReadable(0);
            continue;
        }
        if (read.failed()) break;
        const auto step = head.takeLine(std::string_view(line.data(), std::strlen(line.data())), consumed,
                                        read.getCode() == QvStatus::eTruncated);
        if (step != jhttp::JHttpResponseHeadParser::Step::eMore) break;
    }

    size_t bodyBytes = 0;
    QvString encoding;
    bool chunked = false;
    // A header counts only when its name is exactly "Transfer-Encoding" and its value exactly
    // "chunked"; the comparison is case-sensitive, and the last such header wins.
    for (const auto& header : head.response().headers()) {
        if (header.first == u"Transfer-Encoding") chunked = header.second == u"chunked";
    }
    if (chunked) {
        jhttp::JHttpChunkedResponseReader reader(socket);
        for (;;) {
            uint32 count = 0;
            bool done = false;
            const QvResult read = reader.read(body.data(), kBodyBuffer, count, done);
            // Counted before checking done, so bytes returned by the call that ends the body are
            // not lost.
            bodyBytes += count;
            if (done) break;
            if (read.getCode() == QvError::eTimeout) {
                socket->waitReadable(0);
                continue;
            }
            if (read.failed()) break;
        }
    } else {
        // Reads until end of stream (count 0) instead of counting down Content-Length, so it
        // relies on the server closing after the last byte.
        for (;;) {
            uint32 count = 0;
            const QvResult read = socket->read(body.data(), kBodyBuffer, count);
            bodyBytes += count;
            if (read.getCode() == QvError::eTimeout) {
                socket->waitReadable(0);
                continue;
            }
            if (read.failed() || count == 0) break;
        }
    }
    socket->close();
    // Adding the header count makes the cross-check in main also catch a side that parsed a
    // different number of headers.
    return bodyBytes + head.response().headers().size();
}

// The peer: recv and http-parser, headers kept as strings.
struct PeerMessage
{
    // http-parser may hand over a name or value in several callbacks, so the parts are appended.
    // inValue records whether the last callback was a value, so that the next name starts a new
    // pair.
    std::vector<std::pair<std::string, std::string>> headers;
    bool inValue = false;
    size_t bodyBytes = 0;
    bool complete = false;
};

int onHeaderField(http_parser* parser, const char* at, size_t length)
{
    auto& message = *static_cast<PeerMessage*>(parser->data);
    // For example, the calls field "Cont", field "ent-Type", value "text/plain" make one pair. A
    // field that follows a value pushes a new pair.
    if (message.headers.empty() || message.inValue) message.headers.emplace_back();
    message.inValue = false;
    message.headers.back().first.append(at, length);
    return 0;
}

int onHeaderValue(http_parser* parser, const char* at, size_t length)
{
    auto& message = *static_cast<PeerMessage*>(parser->data);
    message.inValue = true;
    message.headers.back().second.append(at, length);
    return 0;
}

int onBody(http_parser* parser, const char*, size_t length)
{
    static_cast<PeerMessage*>(parser->data)->bodyBytes += length;
    return 0;
}

int onComplete(http_parser* parser)
{
    static_cast<PeerMessage*>(parser->data)->complete = true;
    return 0;
}

size_t peerRead(ResponseServer& server, const std::string& response, std::vector<char>& buffer)
{
    server.queue(&response);
    // The socket is non-blocking, so connect can return before it completes; poll then waits for
    // the first readable data, and EAGAIN just polls again.
    const int connection = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.port());
    ::connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address);

    http_parser_settings settings{};
    settings.on_header_field = onHeaderField;
    settings.on_header_value = onHeaderValue;
    settings.on_body = onBody;
    settings.on_message_complete = onComplete;
    http_parser parser;
    http_parser_init(&parser, HTTP_RESPONSE);
    PeerMessage message;
    parser.data = &message;
    while (!message.complete) {
        pollfd readable{connection, POLLIN, 0};
        ::poll(&readable, 1, -1);
        const ssize_t got = ::recv(connection, buffer.data(), buffer.size(), 0);
        if (got < 0 && errno == EAGAIN) continue;
        // On end of stream a length of 0 is passed, which tells http-parser the input is finished.
        // The loop then stops on that, on any recv error or on a parser error, even if the message
        // is not complete.
        http_parser_execute(&parser, &settings, buffer.data(), got > 0 ? static_cast<size_t>(got) : 0);
        if (got <= 0 || parser.http_errno != HPE_OK) break;
    }
    ::close(connection);
    return message.bodyBytes + message.headers.size();
}

} // namespace

// Each response is read once by both sides before timing; a mismatch is only reported on stderr,
// and the timing still runs. For example, chunkedResponse(16 * 1024, 16) gives 16384 / 16 = 1024
// chunks.
int main()
{
    qvbench::warmHeap();
    ResponseServer server;
    struct Work
    {
        const char* name;
        std::string response;
        int gets;
    };
    const Work works[] = {
        {"HTTP GET, 1 KB body", lengthResponse(1024, 0), 200},
        {"HTTP GET, 100 headers", lengthResponse(0, 100), 200},
        {"HTTP GET, chunked 64 KB (4 KB chunks)", chunkedResponse(65536, 4096), 100},
        {"HTTP GET, chunked 1 MB (4 KB chunks)", chunkedResponse(1 << 20, 4096), 10},
        {"HTTP GET, 1,024 chunks of 16 bytes", chunkedResponse(16 * 1024, 16), 100},
        {"HTTP GET, Content-Length 1 MB", lengthResponse(1 << 20, 0), 10},
    };
    // Allocated once and reused across GETs, so buffer allocation stays out of the timed work.
    std::vector<uint8> projectBody(kBodyBuffer);
    std::vector<char> peerBuffer(kBodyBuffer);
    for (const Work& work : works) {
        if (projectRead(server, work.response, projectBody) != peerRead(server, work.response, peerBuffer)) {
            std::fprintf(stderr, "%s: the two sides read different responses\n", work.name);
        }
        qvbench::printRow(qvbench::compare(
                              work.name,
                              [&] {
                                  for (int get = 0; get < work.gets; ++get) projectRead(server, work.response, projectBody);
                              },
                              [&] {
                                  for (int get = 0; get < work.gets; ++get) peerRead(server, work.response, peerBuffer);
                              }),
                          "http-parser");
    }
    return 0;
}
