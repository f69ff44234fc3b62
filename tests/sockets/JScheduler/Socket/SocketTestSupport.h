#pragma once
// Loopback peers and observers for the JSocket tests: a JSocket connected to a
// server handle that the test drives, an I/O monitor that writes a journal, and a
// filter that shows what passes through it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/net/SocketCalls.h"
#include "sockets/JScheduler/ISocketIoMonitor.h"
#include "sockets/JScheduler/JSocket.h"
#include "sockets/JScheduler/JSocketAddress.h"
#include "sockets/JScheduler/JSocketFilter.h"
#include "tests/platform/net/LoopbackSockets.h"

namespace sockets::jscheduler::sockettest {

namespace nettest = platform::net::nettest;

// Bounds every wait of a test, so that a fault fails instead of hanging.
inline constexpr int32 kPatienceMs = 10000;

inline JSocketAddress toSocketAddress(const platform::net::SocketAddress& address)
{
    return JSocketAddress(address);
}

// An open socket with the given I/O time-out.
inline std::shared_ptr<JSocket> openSocket(int32 family = platform::net::kAfInet, bool stream = true,
                                           int32 ioTimeoutMs = -1)
{
    auto socket = std::make_shared<JSocket>();
    EXPECT_EQ(QvError::eNoError, socket->open(family, stream).getCode());
    socket->setOption(JSocket::eOptionIoTimeout, ioTimeoutMs);
    return socket;
}

// A JSocket connected over loopback and the accepted server end. The socket's
// I/O time-out is kPatienceMs, so that its reads wait for the server's bytes.
struct ConnectedSocket
{
    std::shared_ptr<JSocket> client;
    platform::net::SocketHandle server;
};

inline ConnectedSocket connectSocket(int32 family = platform::net::kAfInet)
{
    nettest::BoundSocket listener = nettest::bindLoopback(family, platform::net::kSockStream);
    ConnectedSocket pair{openSocket(family, true, kPatienceMs), {}};
    EXPECT_EQ(QvError::eNoError, pair.client->connect(toSocketAddress(listener.address), kPatienceMs).getCode());
    EXPECT_TRUE(nettest::waitFor(listener.handle.get(), true, false, false).readable);
    pair.server = platform::net::acceptSocket(listener.handle.get());
    EXPECT_TRUE(pair.server.isValid());
    return pair;
}

inline void sendText(const platform::net::SocketHandle& server, const std::string& text)
{
    ASSERT_EQ(static_cast<int>(text.size()),
              platform::net::sendSocket(server.get(), text.data(), static_cast<int>(text.size())));
}

inline std::string textOf(const uint8* bytes, uint32 count)
{
    return std::string(reinterpret_cast<const char*>(bytes), count);
}

// Writes one journal line per monitor call.
class JournalMonitor final : public ISocketIoMonitor
{
public:
    void onOpened() override { journal.push_back("opened"); }
    void onConnecting(const JSocketAddress& address) override
    {
        journal.push_back("connecting " + std::to_string(address.getPort()));
    }
    void onConnected() override { journal.push_back("connected"); }
    void onClosing() override { journal.push_back("closing"); }
    void onWritten(const uint8* bytes, uint32 count) override { journal.push_back("written " + textOf(bytes, count)); }
    void onRead(const uint8* bytes, uint32 count) override { journal.push_back("read " + textOf(bytes, count)); }
    void onWriteError(int32 code, const QvChar*) override { journal.push_back("write error " + std::to_string(code)); }
    void onReadError(int32 code, const QvChar*) override { journal.push_back("read error " + std::to_string(code)); }

    std::vector<std::string> journal;
};

// Reads and writes through its next filter and keeps what passed.
class CapturingFilter final : public JSocketFilter
{
public:
    QvResult read(uint8* buffer, uint32 length, uint32& count) override
    {
        QvResult result = JSocketFilter::read(buffer, length, count);
        if (result.succeeded()) readBytes += textOf(buffer, count);
        return result;
    }
    QvResult write(const uint8* bytes, uint32 length, uint32& count) override
    {
        QvResult result = JSocketFilter::write(bytes, length, count);
        if (result.succeeded()) writtenBytes += textOf(bytes, count);
        return result;
    }

    std::string readBytes;
    std::string writtenBytes;
};

} // namespace sockets::jscheduler::sockettest
