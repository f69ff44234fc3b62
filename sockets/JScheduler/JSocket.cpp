/*
 * Wraps a non-blocking socket handle whose reads, writes, closes and monitoring go through a chain
 * of filters: _head is the outermost, and the chain starts as the terminal filter made with this
 * socket. A read-ahead buffer, holding bytes between _linePosition and _lineFill, is shared by
 * read, readBuffered, readHeld and readLine, and held bytes are always served before the chain is
 * read again. Inserting a filter moves the held bytes into a buffering stage inside the chain, so
 * the new filter reads them first. Waits use select: a time-out of 0 waits without limit, and an
 * I/O time-out of -1 means no readiness wait before a receive or between sends.
 */
#include "sockets/JScheduler/JSocket.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/net/SocketCalls.h"
#include "platform/net/SocketOptions.h"
#include "platform/net/SocketSelect.h"
#include "platform/net/SocketSet.h"
#include "platform/net/WinSockErrors.h"
#include "platform/net/WinSockLastError.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvString.h"
#include "runtime/Shared/Threads/QvThread.h"
#include "sockets/JScheduler/IScheduler.h"
#include "sockets/JScheduler/ISocketIoMonitor.h"
#include "sockets/JScheduler/JDnsUtil.h"
#include "sockets/JScheduler/JSocketAddress.h"
#include "sockets/JScheduler/JSocketBufferingFilter.h"
#include "sockets/JScheduler/JSocketErrorText.h"
#include "sockets/JScheduler/JSocketIoMonitorFilter.h"
#include "sockets/JScheduler/JSocketTerminalFilter.h"

namespace sockets::jscheduler {

namespace {

namespace net = platform::net;

constexpr const QvChar* kRawReadFunction = u"sockets::jscheduler::JSocket::_rawReadImpl()";

// How long a blocking send sleeps before it waits for room again.
constexpr uint32 kSendRetrySleepMs = 100;

// These codes mean the non-blocking connect is still going, so connect waits for writability
// instead of failing.
bool isConnectInProgress(int winSockCode)
{
    return winSockCode == net::kWsaEIntr || winSockCode == net::kWsaEWouldBlock ||
           winSockCode == net::kWsaEInProgress || winSockCode == net::kWsaEAlready;
}

// The WinSock options of the option table that are plain integers.
bool plainOption(int32 option, net::SocketOption& native)
{
    // Linger, I/O time-out and eOptionNone are handled by their callers; any other option answers
    // false.
    switch (option) {
    case JSocket::eOptionNoDelay: native = net::SocketOption::TcpNoDelay; return true;
    case JSocket::eOptionReuseAddress: native = net::SocketOption::ReuseAddress; return true;
    case JSocket::eOptionKeepAlive: native = net::SocketOption::KeepAlive; return true;
    case JSocket::eOptionSendBuffer: native = net::SocketOption::SendBuffer; return true;
    case JSocket::eOptionBroadcast: native = net::SocketOption::Broadcast; return true;
    case JSocket::eOptionError: native = net::SocketOption::Error; return true;
    default: return false;
    }
}

} // namespace

JSocket::JSocket()
    : _terminal(std::make_shared<JSocketTerminalFilter>(*this))
    , _head(_terminal)
{
}

JSocket::~JSocket()
{
    if (_head) _head->close();
    // Filters may be held elsewhere (a TLS stage keeps its filter): they must not
    // reach this socket any more.
    _terminal->detach();
}

QvResult JSocket::open(int32 family, bool stream)
{
    // Any earlier handle is closed first. A failed createSocket leaves kInvalidSocket, which
    // makeNonBlocking then reports as eSocketError.
    _closeHandle();
    _stream = stream;
    _handle = net::createSocket(family, stream ? net::kSockStream : net::kSockDgram, 0).release();
    const QvResult result = makeNonBlocking();
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

QvResult JSocket::makeNonBlocking()
{
    if (_ioMonitor) _ioMonitor->onOpened();
    if (_handle == net::kInvalidSocket || net::setNonBlocking(_handle, true) != 0) {
        return socketErrorResult(QvNetworkError::eSocketError, nullptr, QV_LOCATION);
    }
    // Clears the peer-close mark, so a reopened socket reads again after an earlier eEnd.
    _peerClosed = false;
    return QvResult(QvError::eNoError);
}

QvResult JSocket::connect(const JSocketAddress& address, int32 timeoutMs)
{
    // On a non-blocking socket a pending connect returns one of the in-progress codes, and those
    // fall through to waitConnected.
    if (net::connectSocket(_handle, address.getAddress()) != 0) {
        const int code = net::wsaGetLastError();
        if (!isConnectInProgress(code)) {
            QvResult failure = socketErrorResult(QvNetworkError::eConnectError, nullptr, QV_LOCATION);
            if (code == net::kWsaEInval && _handle != net::kInvalidSocket) {
                // The handle is unusable now; close it rather than leak it.
                net::closeSocket(_handle);
                _handle = net::kInvalidSocket;
            }
            return failure;
        }
    }
    if (_ioMonitor) _ioMonitor->onConnecting(address);
    const QvResult waited = waitConnected(timeoutMs);
    // The connect stays marked pending; confirmPendingConnect later reports onConnected if the
    // peer name becomes readable.
    if (waited.getCode() == QvError::eTimeout) {
        _connectPending = true;
        return QvResult::makeError(QvError::eTimeout, u"connect timed out", QV_LOCATION);
    }
    if (waited.getCode() == QvError::eNoError) {
        if (_ioMonitor) _ioMonitor->onConnected();
        return QvResult(QvError::eNoError);
    }
    // Any other failure of the wait is answered as eConnectError; the wait's own result is not
    // passed on.
    return socketErrorResult(QvNetworkError::eConnectError, u"connect error", QV_LOCATION);
}

QvResult JSocket::connectNumeric(const QvString& host, uint16 port, int32 timeoutMs)
{
    JSocketAddress address;
    Ipv4Address ipv4 = 0;
    Ipv6Address ipv6{};
    // IPv4 is tried first and no name lookup is made, so a host such as "localhost" answers
    // eBadFormat.
    if (JDnsUtil::parseIpv4Address(host, ipv4).getCode() == QvError::eNoError) {
        address.setIpv4(ipv4, port);
    } else if (JDnsUtil::parseIpv6Address(host, ipv6).getCode() == QvError::eNoError) {
        address.setIpv6(ipv6, port);
    } else {
        return QvResult::makeError(QvError::eBadFormat, u"Not a numeric host address", QV_LOCATION);
    }
    const QvResult result = connect(address, timeoutMs);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

QvResult JSocket::waitConnected(int32 timeoutMs)
{
    // Writable is not taken as proof of a connection: success is judged by whether the peer name
    // can be read.
    const QvResult waited = waitWritable(timeoutMs);
    if (waited.getCode() != QvError::eNoError) return waited;
    JSocketAddress peer;
    if (_readPeerName(peer)) return QvResult(QvError::eNoError);
    // A connect that failed while in progress leaves its reason (a refusal, say)
    // pending on the socket: the text names that rather than "not connected".
    int pending = 0;
    if (net::getSocketOption(_handle, net::SocketOption::Error, pending) == 0 && pending != 0) {
        net::wsaSetLastError(pending);
    }
    return socketErrorResult(QvError::eIOError, nullptr, QV_LOCATION);
}

QvResult JSocket::waitReadable(int32 timeoutMs)
{
    return _waitReady(false, timeoutMs);
}

QvResult JSocket::waitWritable(int32 timeoutMs)
{
    return _waitReady(true, timeoutMs);
}

QvResult JSocket::_waitReady(bool forWriting, int32 timeoutMs)
{
    if (_handle == net::kInvalidSocket) return socketErrorResult(QvError::eEnd, nullptr, QV_LOCATION);
    // A time-out below -1 answers eTimeout without waiting.
    if (timeoutMs < -1) return QvResult::errorReturned(QvError::eTimeout, QV_LOCATION);

    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    int ready = 0;
    net::SocketSet set;
    for (;;) {
        set.clear();
        set.add(_handle);
        net::TimeValue timeValue;
        const net::TimeValue* timeout = &timeValue;
        // 0 passes no time value, so select waits without limit. A positive time-out is recomputed
        // from end on each turn, so an interrupted wait keeps only what remains; for example, 2500
        // ms left gives 2 s and 500000 µs.
        if (timeoutMs == 0) {
            timeout = nullptr;
        } else if (timeoutMs > 0) {
            const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (remaining <= 0) return QvResult::errorReturned(QvError::eTimeout, QV_LOCATION);
            timeValue.seconds = static_cast<long>(remaining / 1000);
            timeValue.microseconds = static_cast<long>((remaining % 1000) * 1000);
        }
        ready = forWriting ? net::selectSockets(nullptr, &set, nullptr, timeout)
                           : net::selectSockets(&set, nullptr, nullptr, timeout);
        // An interrupted wait goes on with the time that remains.
        if (ready < 0 && net::wsaGetLastError() == net::kWsaEIntr && timeoutMs >= 0) continue;
        break;
    }
    // Zero ready sockets means select's time ran out.
    if (ready == 0) return QvResult::errorReturned(QvError::eTimeout, QV_LOCATION);
    if (ready < 0) return socketErrorResult(QvError::eIOError, nullptr, QV_LOCATION);
    if (!set.contains(_handle)) {
        return QvResult::makeError(QvError::eUnexpected,
                                   forWriting ? u"Unexpected return from socket write select"
                                              : u"Unexpected return from socket read select",
                                   QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

// Answers true when the peer name can be read into address. On ENOTCONN it yields the thread once
// and asks again, giving a connect that just completed a moment to show; any other error answers
// false at once.
bool JSocket::_readPeerName(JSocketAddress& address)
{
    if (net::getPeerName(_handle, address.getAddress()) == 0) return true;
    if (net::wsaGetLastError() != net::kWsaENotConn) return false;
    QvThread::sleep(0);
    return net::getPeerName(_handle, address.getAddress()) == 0;
}

void JSocket::confirmPendingConnect()
{
    // The flag is cleared before the check, so a peer name that cannot be read is not asked for
    // again.
    if (!_connectPending) return;
    _connectPending = false;
    JSocketAddress peer;
    if (_readPeerName(peer) && _ioMonitor) _ioMonitor->onConnected();
}

uint8* JSocket::_readAhead()
{
    // Left unfilled: only what a read wrote is ever looked at.
    if (!_lineBuffer) _lineBuffer = std::make_unique_for_overwrite<uint8[]>(kReadAheadSize);
    return _lineBuffer.get();
}

void JSocket::skipHeld(uint32 count)
{
    // The count is clamped to the held bytes: with 10 held, skipping 15 skips 10. Once all are
    // consumed, both indices go back to 0 so the next fill starts at the front.
    _linePosition += std::min(count, _lineFill - _linePosition);
    if (_linePosition == _lineFill) {
        _lineFill = 0;
        _linePosition = 0;
    }
}

uint32 JSocket::readHeld(uint8* buffer, uint32 length)
{
    const uint32 served = std::min(_lineFill - _linePosition, length);
    if (served > 0) {
        std::memcpy(buffer, _lineBuffer.get() + _linePosition, served);
        skipHeld(served);
    }
    return served;
}

QvResult JSocket::read(uint8* buffer, uint32 length, uint32& count)
{
    // Held bytes come first; when they cover the whole length, the chain is not read at all.
    const uint32 served = readHeld(buffer, length);
    count = served;
    if (served == length) return QvResult(QvError::eNoError);

    uint32 got = 0;
    QvResult result = _head->read(buffer + served, length - served, got);
    if (result.succeeded()) {
        count = served + got;
        return result;
    }
    // Once some held bytes were served, a failing chain read is dropped and those bytes are
    // answered as success; the failure shows on a later call.
    if (served > 0) return QvResult(QvError::eNoError);
    // Only eTooLong keeps the byte count the chain reported; any other failure answers 0 bytes.
    count = result.getCode() == QvError::eTooLong ? got : 0;
    return result;
}

QvResult JSocket::readBuffered(uint8* buffer, uint32 length, uint32& count)
{
    count = 0;
    if (_linePosition >= _lineFill) {
        // Requests of at least half the read-ahead size bypass the buffer. Smaller ones refill it
        // with a single chain read, so the answer may hold fewer bytes than asked.
        if (length >= kReadAheadSize / 2) return read(buffer, length, count);
        _linePosition = 0;
        _lineFill = 0;
        uint32 got = 0;
        QvResult result = _head->read(_readAhead(), kReadAheadSize, got);
        // A failure that still delivered bytes keeps those bytes and drops the error.
        if (result.failed() && got == 0) return result;
        _lineFill = got;
    }
    count = readHeld(buffer, length);
    return QvResult(QvError::eNoError);
}

QvResult JSocket::write(const uint8* bytes, uint32 length, uint32& count)
{
    count = 0;
    return _head->write(bytes, length, count);
}

void JSocket::close()
{
    _head->close();
}

void JSocket::shutdown(int32 how)
{
    _head->shutdown(how);
}

QvResult JSocket::flush()
{
    return _head->flush();
}

// Reads through the chain until a line feed appears within kLineBufferSize bytes of _linePosition,
// that window is full, or the stream ends. lineEnd is then the line feed's index or the end of the
// held part of the window.
QvResult JSocket::_fillLineBuffer(uint32& lineEnd, bool& endOfStream)
{
    uint8* const readAhead = _readAhead();
    // The held bytes move to the front only when a line may not fit behind them.
    if (_linePosition > 0 && kReadAheadSize - _linePosition < kLineBufferSize) {
        std::memmove(readAhead, readAhead + _linePosition, _lineFill - _linePosition);
        _lineFill -= _linePosition;
        _linePosition = 0;
    }
    // The window in which a line must end; the buffer space behind it is still filled by the same
    // reads.
    const uint32 lineLimit = _linePosition + kLineBufferSize;
    lineEnd = _lineFill;
    while (_lineFill < lineLimit) {
        uint32 got = 0;
        QvResult result = _head->read(readAhead + _lineFill, kReadAheadSize - _lineFill, got);
        // End of stream stops the filling; lineEnd keeps what is already held, and readLine serves
        // it as a last line without a line feed.
        if (result.getCode() == QvError::eEnd) {
            endOfStream = true;
            break;
        }
        if (result.failed()) return result;
        // A filter that took bytes without producing any has nothing for now.
        if (got == 0) return QvResult::errorReturned(QvError::eTimeout, QV_LOCATION);
        const uint8* begin = readAhead + _lineFill;
        // Only the newly read bytes inside the window are searched, because readLine and earlier
        // turns already searched the bytes before them.
        const uint32 searched = std::min(got, lineLimit - _lineFill);
        const uint8* found = static_cast<const uint8*>(std::memchr(begin, '\n', searched));
        // Bytes read past the window stay held for later calls.
        _lineFill += got;
        if (found != nullptr) {
            lineEnd = static_cast<uint32>(found - readAhead);
            return QvResult(QvError::eNoError);
        }
        lineEnd = std::min(_lineFill, lineLimit);
    }
    return QvResult(QvError::eNoError);
}

// Copies the next line, without its line feed or the carriage return before it, NUL-terminated
// into buffer. count is the number of bytes consumed from the stream, not the number of characters
// copied.
QvResult JSocket::readLine(char* buffer, uint32 size, uint32& count, bool& endOfStream)
{
    count = 0;
    endOfStream = false;
    if (buffer == nullptr || size == 0) {
        return QvResult::makeError(QvError::eBadParameter, u"No room for a line", QV_LOCATION);
    }
    buffer[0] = 0;
    if (_linePosition >= _lineFill) {
        _linePosition = 0;
        _lineFill = 0;
    }

    // lineEnd: index of the line feed, or the end of the held line when it has none.
    const uint32 held = _lineFill - _linePosition;
    uint32 lineEnd = _lineFill;
    // The search covers only the window, so a line feed further on does not end this line.
    const void* found =
        held == 0 ? nullptr : std::memchr(_lineBuffer.get() + _linePosition, '\n', std::min(held, kLineBufferSize));
    if (found != nullptr) {
        lineEnd = static_cast<uint32>(static_cast<const uint8*>(found) - _lineBuffer.get());
    } else if (held >= kLineBufferSize) {
        // A full window without a line feed is served as a line of kLineBufferSize bytes.
        lineEnd = _linePosition + kLineBufferSize;
    } else {
        const QvResult filled = _fillLineBuffer(lineEnd, endOfStream);
        if (filled.failed()) return QvResult::errorReturned(filled, QV_LOCATION);
    }

    uint32 lineLength = lineEnd - _linePosition;
    // A line that fills kLineBufferSize has no line feed, whatever follows it.
    const bool hasLineFeed = lineEnd < _lineFill && lineLength < kLineBufferSize && _lineBuffer[lineEnd] == '\n';
    // "ab\r\n" gives lineLength 3, which drops to 2; count becomes 2 + 1 + 1 = 4 consumed bytes.
    const bool droppedReturn = hasLineFeed && lineLength > 0 && _lineBuffer[lineEnd - 1] == '\r';
    if (droppedReturn) --lineLength;

    // One byte is kept for the NUL, so a size of 1 copies nothing.
    const uint32 copied = std::min(lineLength, size - 1);
    std::memcpy(buffer, _lineBuffer.get() + _linePosition, copied);
    buffer[copied] = 0;
    // With size 3 and "abcd\n", "ab" is copied, the position moves by 2, and the next call returns
    // "cd".
    if (copied < lineLength) {
        // Cut: the rest of the line comes with the next call.
        count = copied;
        _linePosition += copied;
        return QvResult(QvStatus::eTruncated);
    }
    count = copied + (hasLineFeed ? 1 : 0) + (droppedReturn ? 1 : 0);
    _linePosition += count;
    // eEnd comes only when nothing at all was consumed at end of stream; a last line without a
    // line feed answers eNoError with endOfStream set.
    if (endOfStream && count == 0) return QvResult::errorReturned(QvError::eEnd, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult JSocket::monitor(IScheduler& scheduler, uint32 interest, std::shared_ptr<ISocketEvent> listener)
{
    return _head->monitor(scheduler, interest, std::move(listener));
}

QvResult JSocket::monitorWithScheduler(IScheduler& scheduler, uint32 interest, std::shared_ptr<ISocketEvent> listener)
{
    // The socket must be owned by a shared_ptr for the scheduler to keep it; otherwise the call
    // answers eBadState.
    const std::shared_ptr<JSocket> self = weak_from_this().lock();
    if (!self) return QvResult::makeError(QvError::eBadState, u"Socket is not shared", QV_LOCATION);
    const QvResult result = scheduler.setSocketListener(self, interest, std::move(listener));
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

void JSocket::insertFilter(std::shared_ptr<JSocketFilter> filter)
{
    // A null filter is ignored.
    if (!filter) return;
    // The held bytes move into a buffering filter, so they now come from the chain and the
    // read-ahead is emptied.
    if (_linePosition < _lineFill) {
        auto buffering = std::make_shared<JSocketBufferingFilter>(
            std::vector<uint8>(_lineBuffer.get() + _linePosition, _lineBuffer.get() + _lineFill));
        buffering->setNext(_head);
        _head = std::move(buffering);
        _linePosition = 0;
        _lineFill = 0;
    }
    filter->setNext(_head);
    _head = std::move(filter);
}

void JSocket::setIoMonitor(std::shared_ptr<ISocketIoMonitor> monitor)
{
    _ioMonitor = std::move(monitor);
    // Each non-null monitor adds its own filter at the head; a null one only clears _ioMonitor.
    if (_ioMonitor) insertFilter(std::make_shared<JSocketIoMonitorFilter>(_ioMonitor));
}

int32 JSocket::getOption(int32 option)
{
    if (option == eOptionIoTimeout) return _ioTimeoutMs;
    if (option == eOptionNone) return -1;
    // Linger answers its seconds, or -1 when it is off or cannot be read. Plain options that are
    // unknown or fail to read answer 0.
    if (option == eOptionLinger) {
        net::Linger linger;
        if (net::getSocketLinger(_handle, linger) != 0 || !linger.on) return -1;
        return linger.seconds;
    }
    net::SocketOption native;
    if (!plainOption(option, native)) return 0;
    int value = 0;
    if (net::getSocketOption(_handle, native, value) != 0) return 0;
    return value;
}

void JSocket::setOption(int32 option, int32 value)
{
    if (option == eOptionIoTimeout) {
        _ioTimeoutMs = value;
        return;
    }
    if (option == eOptionLinger) {
        net::Linger linger;
        // A negative value turns linger off, 0 turns it on with zero seconds, and 5 turns it on
        // with 5 seconds.
        linger.on = value >= 0;
        linger.seconds = value > 0 ? value : 0;
        net::setSocketLinger(_handle, linger);
        return;
    }
    net::SocketOption native;
    // eOptionError can only be read.
    if (option == eOptionError || !plainOption(option, native)) return;
    net::setSocketOption(_handle, native, value);
}

void JSocket::getPeerAddress(JSocketAddress& address)
{
    // The address is cleared when the peer name cannot be read.
    if (!_readPeerName(address)) address.clear();
}

void JSocket::getLocalAddress(JSocketAddress& address)
{
    if (net::getSockName(_handle, address.getAddress()) != 0) address.clear();
}

QvResult JSocket::_rawReadImpl(uint8* buffer, uint32 size, uint32& count)
{
    count = 0;
    // After the peer closed, every read answers eEnd until makeNonBlocking clears the mark.
    if (_peerClosed) return QvResult::errorReturned(QvError::eEnd, QV_LOCATION);
    if (_handle == net::kInvalidSocket) {
        return QvResult::makeError(QvNetworkError::eSocketError, u"Socket closed", QV_LOCATION);
    }
    // A receive of 0 bytes would read as the peer's close.
    if (size == 0) return QvResult(QvError::eNoError);

    // Without a wait (-1) the receive on the non-blocking socket answers for
    // itself: EWOULDBLOCK when nothing is there, the close or the error when one
    // is pending, so no readiness poll goes before it.
    if (_ioTimeoutMs != -1) {
        const QvResult waited = waitReadable(_ioTimeoutMs);
        if (waited.getCode() != QvError::eNoError) return waited;
    }

    // The request is clamped to the largest int the receive call takes.
    const int asked = static_cast<int>(std::min<uint32>(size, 0x7fffffff));
    int received;
    for (;;) {
        received = net::recvSocket(_handle, buffer, asked);
        if (received >= 0 || net::wsaGetLastError() != net::kWsaEIntr) break;
    }
    if (received < 0) {
        const int code = net::wsaGetLastError();
        // With -1, an empty socket answers eTimeout. After a readiness wait, EWOULDBLOCK is
        // reported as an I/O error instead.
        if (code == net::kWsaEWouldBlock && _ioTimeoutMs == -1) {
            return QvResult::errorReturned(QvError::eTimeout, QV_LOCATION);
        }
        if (_ioMonitor) _ioMonitor->onReadError(code, socketErrorWord(code));
        return socketErrorResult(QvError::eIOError, nullptr, QV_LOCATION);
    }
    // Zero bytes on a stream means the peer closed; on a datagram socket it is an empty datagram
    // and answers success with count 0.
    if (received == 0 && _stream) {
        _peerClosed = true;
        QvDebug::logMessage(0, nullptr, nullptr, u"%s: Connection closed by peer (read 0 bytes)", kRawReadFunction);
        return QvResult::errorReturned(QvError::eEnd, QV_LOCATION);
    }
    if (received > asked) {
        QvDebug::logMessage(3, kRawReadFunction, nullptr, u"Socket reported %d bytes read, when only %d bytes requested",
                            received, asked);
        QvString text;
        text.format(u"Socket reported %d bytes read, when only %d bytes requested", received, asked);
        return socketErrorResult(QvError::eIOError, text.getText(), QV_LOCATION);
    }
    count = static_cast<uint32>(received);
    return QvResult(QvError::eNoError);
}

QvResult JSocket::_waitForSendRoom(bool sleepFirst, uint32 sent, uint32 pieceLength)
{
    // Used after EWOULDBLOCK: sleeps 100 ms and then waits for writability with the I/O time-out,
    // where 0 waits without limit.
    if (sleepFirst) QvThread::sleep(kSendRetrySleepMs);
    QvResult waited = waitWritable(_ioTimeoutMs);
    if (waited.getCode() == QvError::eTimeout) {
        return QvResult(QvError::eTimeout, u"Timed out while sending, %d of %d bytes sent", static_cast<int32>(sent),
                        static_cast<int32>(pieceLength));
    }
    if (waited.getCode() != QvError::eNoError) {
        waited.appendMessage(u"Socket write failed waiting for buffer space");
    }
    return waited;
}

QvResult JSocket::_rawWriteImpl(const uint8* bytes, uint32 size, uint32& count)
{
    count = 0;
    if (_handle == net::kInvalidSocket) return socketErrorResult(QvError::eIOError, u"Socket closed", QV_LOCATION);

    uint32 total = 0;
    // Sends the remainder until all is sent. A partial send waits for room without sleeping, while
    // EWOULDBLOCK sleeps first; on failure count tells how much went out.
    while (total < size) {
        const uint32 piece = size - total;
        const int sent = net::sendSocket(_handle, bytes + total, static_cast<int>(std::min<uint32>(piece, 0x7fffffff)));
        if (sent == 0) {
            count = total;
            return QvResult::makeError(QvError::eUnexpected, u"Unexpected return from socket send", QV_LOCATION);
        }
        if (sent < 0) {
            const int code = net::wsaGetLastError();
            if (code != net::kWsaEWouldBlock) {
                count = total;
                if (_ioMonitor) _ioMonitor->onWriteError(code, socketErrorWord(code));
                // A reset by the peer is answered as eUserCanceled rather than an I/O error.
                if (code == net::kWsaEConnReset) {
                    return QvResult::makeError(QvError::eUserCanceled, u"Connection reset by peer", QV_LOCATION);
                }
                return socketErrorResult(QvError::eIOError, u"Socket write failed", QV_LOCATION);
            }
            // With -1 no wait is made; the bytes sent so far are answered.
            if (_ioTimeoutMs == -1) break;
            const QvResult waited = _waitForSendRoom(true, total, piece);
            if (waited.getCode() != QvError::eNoError) {
                count = total;
                return waited;
            }
            continue;
        }
        total += static_cast<uint32>(sent);
        // piece is the whole remainder, so a send of piece bytes finishes the write.
        if (static_cast<uint32>(sent) == piece || _ioTimeoutMs == -1) break;
        const QvResult waited = _waitForSendRoom(false, total, piece);
        if (waited.getCode() != QvError::eNoError) {
            count = total;
            return waited;
        }
    }
    count = total;
    // Reached only for a size of 0 or when, with -1, the first send would block, so writing 0
    // bytes answers eTimeout.
    if (total == 0) return QvResult::errorReturned(QvError::eTimeout, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

void JSocket::_closeHandle()
{
    // Taken first, so that a loop reading the handle meanwhile finds it gone.
    const net::Socket handle = _handle.exchange(net::kInvalidSocket);
    // A second close finds the handle already gone, so the monitor hears onClosing only once.
    if (handle == net::kInvalidSocket) return;
    if (_ioMonitor) _ioMonitor->onClosing();
    net::closeSocket(handle);
}

void JSocket::_shutdownHandle(int32 how)
{
    // Shutdown keeps the handle open but still tells the monitor onClosing.
    if (_handle == net::kInvalidSocket) return;
    if (_ioMonitor) _ioMonitor->onClosing();
    net::shutdownSocket(_handle, how);
}

} // namespace sockets::jscheduler
