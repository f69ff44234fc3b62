#pragma once
// One WinSock socket in the scheduler's world. The handle is non-blocking;
// reads, writes and control calls go through a chain of filters whose last link
// (JSocketTerminalFilter) talks to the handle; readiness comes from the
// scheduler's socket monitor, which reads the handle, the gates and the pending
// connect of a socket. An optional I/O monitor observes its life and traffic.
//
// Always held by std::shared_ptr (the monitor registration hands out the socket
// itself). Belongs to the thread of the scheduler that watches it; no lock.
//
// Results on this non-blocking socket: eTimeout (2024) means nothing could be done
// now (no data, no buffer space, connect still in progress) and is not fatal; eEnd
// (2014) is the end of the stream, remembered so that a reader never blocks after
// it. Socket failures carry "<text>[Socket error, err=<WinSock code>] in <location>".

#include <atomic>
#include <memory>
#include <span>

#include "platform/net/WinSockTypes.h"
#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JScheduler/IIoSocket.h"
#include "sockets/JScheduler/ISocketGate.h"
#include "sockets/JScheduler/JSocketConnectionInfo.h"

class QvString;

namespace sockets::jscheduler {

class IScheduler;
class ISocketEvent;
class ISocketIoMonitor;
class JSocketAddress;
class JSocketFilter;
class JSocketTerminalFilter;

class JSocket : public IIoSocket, public std::enable_shared_from_this<JSocket>
{
public:
    // The longest line readLine finds a line feed in; a longer one comes as a
    // full line buffer without it.
    static constexpr uint32 kLineBufferSize = 4096;
    // What readLine and readBuffered may read ahead of what they hand out (made
    // on first use).
    static constexpr uint32 kReadAheadSize = 65536;

    // The numbers of getOption/setOption.
    enum Option : int32
    {
        eOptionNoDelay = 1,      // TCP_NODELAY
        eOptionLinger = 2,       // SO_LINGER: seconds, -1 when not lingering
        eOptionReuseAddress = 3, // SO_REUSEADDR
        eOptionKeepAlive = 4,    // SO_KEEPALIVE
        eOptionIoTimeout = 5,    // the socket's I/O time-out (see setOption)
        eOptionSendBuffer = 6,   // SO_SNDBUF
        eOptionNone = 7,         // reads -1, writes nothing
        eOptionBroadcast = 8,    // SO_BROADCAST
        eOptionError = 9,        // SO_ERROR (WinSock code), read-only
    };

    // Without a handle; the chain is a terminal filter; I/O time-out -1.
    JSocket();
    // Closes the handle through the chain, then releases gates, chain and monitor.
    ~JSocket() override;
    JSocket(const JSocket&) = delete;
    JSocket& operator=(const JSocket&) = delete;

    // Creates the handle (SOCK_STREAM when stream, else SOCK_DGRAM) for the family
    // (2 or 23) and makes it non-blocking. An earlier handle is closed first.
    // eSocketError (4000) with the socket error text when either step fails.
    QvResult open(int32 family, bool stream);
    // Tells the I/O monitor the socket is opened and switches the handle to
    // non-blocking; clears the peer-closed flag. eSocketError (4000) without a
    // handle or when the switch fails.
    QvResult makeNonBlocking();

    // Connects and waits for it with waitConnected(timeoutMs):
    // eNoError (connected; the monitor's onConnected was called);
    // eTimeout (2024) "connect timed out" while still in progress: the pending-
    // connect flag is set and the scheduler confirms the connect on readiness;
    // eConnectError (4002) with the socket error text when connect fails (a handle
    // refused with WSAEINVAL is closed), or "connect error" when the wait fails.
    QvResult connect(const JSocketAddress& address, int32 timeoutMs);
    // connect() to a numeric IPv4 or IPv6 text; eBadFormat (2017) "Not a numeric
    // host address" for anything else.
    QvResult connectNumeric(const QvString& host, uint16 port, int32 timeoutMs);
    // waitWritable, then the peer name must be readable: eNoError; eIOError (2010)
    // when the peer is unknown (a refused connect); other wait results unchanged.
    QvResult waitConnected(int32 timeoutMs);
    // One select on this handle. timeoutMs -1 polls once, 0 waits without limit,
    // above 0 waits that long, other negatives answer eTimeout at once. eNoError
    // when ready, eTimeout (2024) when not, eEnd (2014) without a handle, eIOError
    // (2010) when select fails.
    QvResult waitReadable(int32 timeoutMs);
    QvResult waitWritable(int32 timeoutMs);

    // Bytes read ahead by readLine come first; the rest is read through the chain.
    // When read-ahead bytes were served, a failure of the chain is not reported
    // (eNoError with what was served).
    QvResult read(uint8* buffer, uint32 length, uint32& count) override;
    // Writes through the chain (see JSocketTerminalFilter for the raw rules).
    QvResult write(const uint8* bytes, uint32 length, uint32& count) override;
    void close() override;
    // how: kSdReceive, kSdSend or kSdBoth; the handle stays.
    void shutdown(int32 how);
    QvResult flush();

    // As read, for callers that take many small pieces (the lines and chunks of a
    // chunked body): with nothing held, a request below half the read-ahead first
    // fills the read-ahead with one read of the chain; then only held bytes are
    // served (count may be below length). A request of half the read-ahead or
    // more with nothing held is a plain read. Same answers as read.
    QvResult readBuffered(uint8* buffer, uint32 length, uint32& count);
    // The bytes read ahead and not handed out yet, for a caller that parses them
    // in place. They stay where they are until the next read, readBuffered,
    // readLine or insertFilter.
    std::span<const uint8> heldBytes() const
    {
        return {_lineBuffer.get() + _linePosition, _lineFill - _linePosition};
    }
    // Hands out the first count held bytes (at most heldBytes().size()) without
    // copying them.
    void skipHeld(uint32 count);
    // Copies up to length held bytes and hands them out, reading nothing; answers
    // how many (0 when nothing is held).
    uint32 readHeld(uint8* buffer, uint32 length);

    // Reads one line through the chain into buffer (size bytes with the 0 byte),
    // without the line feed and a carriage return before it. count = the bytes the
    // line took from the stream, terminators included. A line without line feed
    // is what remains at the end of the stream (endOfStream set) or a full line
    // buffer. A line longer than size - 1 is cut: the first size - 1 bytes come
    // with eTruncated (1006, a success) and the next call goes on with the rest.
    // eEnd (2014) with count 0 once the stream has ended; eTimeout (2024) when no
    // whole line is there yet (the bytes stay for the next call); eBadParameter
    // for a null buffer or size 0.
    QvResult readLine(char* buffer, uint32 size, uint32& count, bool& endOfStream);

    // Registers the socket with the scheduler's socket monitor through the chain
    // (interest 0 or no listener withdraws it).
    QvResult monitor(IScheduler& scheduler, uint32 interest, std::shared_ptr<ISocketEvent> listener);
    // The terminal filter's registration: the scheduler's setSocketListener with
    // this socket itself.
    QvResult monitorWithScheduler(IScheduler& scheduler, uint32 interest, std::shared_ptr<ISocketEvent> listener);

    // Puts the filter on top of the chain. Bytes already read ahead (behind a line
    // that readLine returned) go into a buffering filter below it first, so they
    // are the first bytes the new filter reads. A null filter is ignored.
    void insertFilter(std::shared_ptr<JSocketFilter> filter);
    // Keeps the monitor and puts an I/O monitor filter for it on top of the chain.
    void setIoMonitor(std::shared_ptr<ISocketIoMonitor> monitor);
    const std::shared_ptr<ISocketIoMonitor>& getIoMonitor() const { return _ioMonitor; }

    // The option table (see Option); failures read as 0 (-1 for the linger).
    // Writing eOptionLinger: lingering on for values >= 0 with that many seconds.
    // The I/O time-out: -1 non-blocking (waits only poll), 0 waits without limit,
    // above 0 a limit in ms, other negatives fail every wait at once.
    int32 getOption(int32 option);
    void setOption(int32 option, int32 value);

    // The peer's / local address; left zeroed when unknown.
    void getPeerAddress(JSocketAddress& address);
    void getLocalAddress(JSocketAddress& address);

    // Connection-kind bits (the stage kinds) that the connection engine ORs in.
    void addKindBits(uint32 bits) { _kindBits |= bits; }
    uint32 getKindBits() const { return _kindBits; }
    // The connection method that connected the socket (all zero until set).
    void setConnectionInfo(const JSocketConnectionInfo& info) { _connectionInfo = info; }
    const JSocketConnectionInfo& getConnectionInfo() const { return _connectionInfo; }

    platform::net::Socket getSocketHandle() const { return _handle; }
    bool isStream() const { return _stream; }
    // Null when the direction is not gated.
    const std::shared_ptr<ISocketGate>& getReadGate() const { return _readGate; }
    const std::shared_ptr<ISocketGate>& getWriteGate() const { return _writeGate; }

    // A non-blocking connect timed out while still in progress.
    bool isConnectPending() const { return _connectPending; }
    // Called by the socket monitor before it reports readiness: clears the pending
    // flag and, when the peer is known, tells the I/O monitor it is connected.
    void confirmPendingConnect();

protected:
    void _setHandle(platform::net::Socket handle) { _handle = handle; }
    void _setConnectPending(bool pending) { _connectPending = pending; }
    void _setReadGate(std::shared_ptr<ISocketGate> gate) { _readGate = std::move(gate); }
    void _setWriteGate(std::shared_ptr<ISocketGate> gate) { _writeGate = std::move(gate); }

private:
    friend class JSocketTerminalFilter;

    // The raw transfers under the terminal filter's gates.
    QvResult _rawReadImpl(uint8* buffer, uint32 size, uint32& count);
    QvResult _rawWriteImpl(const uint8* bytes, uint32 size, uint32& count);
    // The terminal filter's close and shutdown.
    void _closeHandle();
    void _shutdownHandle(int32 how);

    QvResult _waitReady(bool forWriting, int32 timeoutMs);
    // getpeername, once more after a yield when it answers WSAENOTCONN.
    bool _readPeerName(JSocketAddress& address);
    // With a waiting I/O time-out, after a would-block (sleepFirst) or a partial
    // send: waits for room. eNoError to go on sending.
    QvResult _waitForSendRoom(bool sleepFirst, uint32 sent, uint32 pieceLength);
    // Reads into the read-ahead (moving the held bytes to the front when the room
    // behind them is short of a line) until the held bytes hold a line feed within
    // kLineBufferSize of their start (lineEnd = its index), hold kLineBufferSize
    // bytes (lineEnd = the start plus that) or the stream ended (lineEnd = fill).
    QvResult _fillLineBuffer(uint32& lineEnd, bool& endOfStream);
    uint8* _readAhead();

    // Atomic: a scheduler's loop reads it while another thread may close the socket.
    std::atomic<platform::net::Socket> _handle{platform::net::kInvalidSocket};
    bool _stream = false;
    bool _peerClosed = false;
    bool _connectPending = false;
    uint32 _kindBits = 0;
    JSocketConnectionInfo _connectionInfo;
    // kReadAheadSize bytes once made; null before.
    std::unique_ptr<uint8[]> _lineBuffer;
    uint32 _lineFill = 0;
    uint32 _linePosition = 0;
    std::shared_ptr<ISocketIoMonitor> _ioMonitor;
    std::shared_ptr<JSocketTerminalFilter> _terminal;
    std::shared_ptr<JSocketFilter> _head;
    std::shared_ptr<ISocketGate> _readGate;
    std::shared_ptr<ISocketGate> _writeGate;
    int32 _ioTimeoutMs = -1;
};

} // namespace sockets::jscheduler
