/*
 * Sits between a caller and the next filter. Outgoing bytes are protected by the processor into
 * one pending store and passed on from _sent onward. Incoming raw bytes are fetched only when the
 * raw store is empty, processed into the plain store and handed out from _plainServed onward. Each
 * store is emptied once fully drained, so a new write or a new processing pass starts again at
 * offset zero. Protection into the pending store happens only after earlier protected bytes have
 * all gone on, so the store holds at most one write's output at a time.
 */
#include "sockets/JScheduler/JSocketPacketFilter.h"

#include <algorithm>
#include <cstring>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Memory/QvMemWriter.h"

namespace sockets::jscheduler {

JSocketPacketFilter::JSocketPacketFilter(std::shared_ptr<IPacketProcessor> processor,
                                         const std::vector<uint8>& firstRawInput)
    : _processor(std::move(processor))
{
    // Handshake leftovers go into the raw store, so the first read processes them instead of
    // reading from the next filter.
    if (!firstRawInput.empty()) {
        QvMemWriter writer(_rawIn);
        writer.writeBytes(firstRawInput.data(), static_cast<uint32>(firstRawInput.size()));
    }
}

QvResult JSocketPacketFilter::_noForwardingFilter()
{
    return QvResult::makeError(QvError::eNotInitialized, u"No forwarding filter", QV_LOCATION);
}

QvResult JSocketPacketFilter::_passOnPending()
{
    if (!_getNext()) return _noForwardingFilter();
    const uint32 size = _pendingOut.getSize();
    uint32 written = 0;
    if (_sent < size) {
        const QvResult passed = _getNext()->write(_pendingOut.getData() + _sent, size - _sent, written);
        // An eTimeout from the next filter is not a failure here: whatever it took still counts,
        // and the rest stays pending.
        if (passed.failed() && passed.getCode() != QvError::eTimeout) return passed;
        _sent += written;
    }
    // Example: with 100 bytes pending and 40 taken now, _sent becomes 40 and the answer is
    // eFlushSome; a later pass that takes the other 60 answers eFlushAll.
    if (_sent >= size) return QvResult(QvNetworkStatus::eFlushAll);
    return QvResult(written > 0 ? QvNetworkStatus::eFlushSome : QvNetworkStatus::eFlushNone);
}

QvResult JSocketPacketFilter::write(const uint8* bytes, uint32 length, uint32& count)
{
    count = 0;
    if (!_getNext()) return _noForwardingFilter();
    // Earlier protected bytes come first; while any stay pending, the new bytes are not taken and
    // count stays 0.
    if (_sent < _pendingOut.getSize()) {
        const QvResult passed = _passOnPending();
        if (passed.failed()) return passed;
        if (passed.getCode() != QvNetworkStatus::eFlushAll) return QvResult(QvError::eTimeout);
    }
    // This point is reached only with nothing pending, so the store is reused from offset zero.
    _pendingOut.resize(0);
    _sent = 0;
    QvMemWriter writer(_pendingOut);
    const QvResult protectedBytes = _processor->protect(bytes, length, writer);
    if (protectedBytes.failed()) return protectedBytes;
    const QvResult passed = _passOnPending();
    if (passed.failed()) return passed;
    // The whole length counts as taken even when only part of the protected bytes went on; flush
    // or the next write moves the rest.
    count = length;
    return QvResult(QvError::eNoError);
}

QvResult JSocketPacketFilter::flush()
{
    if (_sent < _pendingOut.getSize()) return _passOnPending();
    return QvResult(QvNetworkStatus::eFlushAll);
}

int32 JSocketPacketFilter::hasPendingData()
{
    return _sent < _pendingOut.getSize() ? QvStatus::eYes : QvStatus::eNo;
}

void JSocketPacketFilter::_servePlain(uint8* buffer, uint32 length, uint32& count)
{
    const uint32 available = _plainIn.getSize() - _plainServed;
    const uint32 taken = std::min(available, length - count);
    if (taken > 0) std::memcpy(buffer + count, _plainIn.getData() + _plainServed, taken);
    count += taken;
    _plainServed += taken;
    // A fully served store is emptied, so the next processing pass fills it from offset zero
    // instead of growing it.
    if (_plainServed == _plainIn.getSize()) {
        _plainIn.resize(0);
        _plainServed = 0;
    }
}

QvResult JSocketPacketFilter::_processRaw()
{
    // The writer starts at the end of the plain store, appending behind bytes not yet served.
    QvMemWriter writer(_plainIn, _plainIn.getSize());
    QvResult processed = _processor->process(_rawIn, writer);
    // The raw store is emptied whatever the result, so read fetches fresh raw bytes next time.
    _rawIn.resize(0);
    if (processed.getCode() == QvError::eEnd) {
        _ended = true;
        return QvResult(QvError::eNoError);
    }
    return processed;
}

QvResult JSocketPacketFilter::read(uint8* buffer, uint32 length, uint32& count)
{
    count = 0;
    if (!_getNext()) return _noForwardingFilter();
    _servePlain(buffer, length, count);
    if (count == length) return QvResult(QvError::eNoError);

    QvResult last(QvError::eNoError);
    // Raw bytes are fetched only when none are waiting (such as first input) and the stream has
    // not ended.
    if (_rawIn.getSize() == 0 && !_ended) {
        _rawIn.resize(kStoreCapacity);
        uint32 received = 0;
        last = _getNext()->read(_rawIn.getData(), kStoreCapacity, received);
        _rawIn.resize(received);
        if (last.getCode() == QvError::eEnd) {
            _ended = true;
            last = QvResult(QvError::eNoError);
        } else if (last.failed()) {
            // Bytes already served win over a failure: the caller gets them now with eNoError.
            return count > 0 ? QvResult(QvError::eNoError) : last;
        }
    }
    if (_rawIn.getSize() > 0) {
        last = _processRaw();
        if (last.failed()) return count > 0 ? QvResult(QvError::eNoError) : last;
    }
    // Second serve: a 10-byte buffer with 4 plain bytes left over and 20 newly processed gives
    // count 10, with 14 kept for later.
    _servePlain(buffer, length, count);
    if (count > 0) return QvResult(QvError::eNoError);
    if (_ended) return QvResult(QvError::eEnd);
    // eTimeout here means the next filter or the processor gave nothing yet; it is not a failure
    // of either.
    return last.succeeded() ? QvResult(QvError::eTimeout) : last;
}

} // namespace sockets::jscheduler
