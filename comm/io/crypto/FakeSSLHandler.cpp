/*
 * Imitates a TLS handshake with fixed blocks and then frames data in TLS-style records. The
 * initiator queues clientHello at open, answers serverAnswer with clientFinish and enters the data
 * phase. The acceptor waits for clientHello, queues serverAnswer and enters the data phase on
 * clientFinish. push gathers bytes in _accumulator across calls and puts back whatever a step
 * could not use. Entering the data phase attaches the upper stack, whose plaintext pull wraps into
 * records after handing over queued blocks.
 */
#include "comm/io/crypto/FakeSSLHandler.h"

#include <algorithm>

#include "comm/io/crypto/CryptoBuffers.h"
#include "comm/io/crypto/TlsHandlerBase.h"
#include "comm/io/crypto/FakeSslRecords.h"
#include "comm/stack/StackLinking.h"

namespace comm::io::crypto {

namespace cs = comm::stack;
using namespace fakessl;

// Handshake records pass the type check but fail the data-only check, so only non-empty data
// records are taken. A length of 0x01 0x02 means 258 bytes and waits until 258 plus the header
// size are available.
int32 extractFakeSslRecords(QvMemReader& reader, cs::PacketList& out)
{
    while (reader.getAvailable() >= kRecordHeaderSize) {
        const uint8* header = reader.getCurrentPointer();
        const bool knownType = header[0] == kHandshakeRecord || header[0] == kDataRecord;
        if (!knownType || header[1] != kMajorVersion || header[2] != kMinorVersion) return QvError::eVerifyFailed;
        const uint32 length = uint32{header[3]} << 8 | header[4];
        if (header[0] != kDataRecord || length == 0) return QvError::eVerifyFailed;
        // A partial record stops the loop with the reader still at its header, so push keeps the
        // header for the next call.
        if (reader.getAvailable() < length + kRecordHeaderSize) break;
        reader.skip(kRecordHeaderSize);
        std::shared_ptr<QvMemStore> payload;
        // Each record's payload is copied into its own store and becomes one packet.
        int32 code = cs::makeStore(length, payload);
        if (!qvFailed(code)) {
            QvMemWriter writer(payload);
            code = writer.copyFrom(reader, length);
        }
        if (!qvFailed(code)) code = cs::appendPacket(out, std::move(payload));
        if (qvFailed(code)) return code;
    }
    return QvError::eNoError;
}

FakeSSLHandler::FakeSSLHandler(int32 role, UpperStackFactory upper)
    : AbstractProtocolHandler(u"FakeSSLHandler", kHandshakeTimeoutSeconds), _role(role), _upper(std::move(upper))
{
}

int32 FakeSSLHandler::open(const std::shared_ptr<stack::IComponentIoStack>& ioStack)
{
    if (!_upper) return QvError::ePreconditionFailed;
    const int32 opened = AbstractProtocolHandler::open(ioStack);
    if (qvFailed(opened)) return opened;
    // The acceptor only opens and waits for the peer's first block.
    return _role == kInitiator ? _queueBlock(clientHello()) : QvError::eNoError;
}

int32 FakeSSLHandler::_queueBlock(std::span<const uint8> block)
{
    std::shared_ptr<QvMemStore> store;
    int32 code = cs::makeStore(static_cast<uint32>(block.size()), store);
    if (!qvFailed(code)) code = store->write(block.data(), static_cast<uint32>(block.size()), 0).getCode();
    if (!qvFailed(code)) code = appendBuffer(_pullList, std::move(store));
    // Any success code is reported as eNoError.
    return qvFailed(code) ? code : QvError::eNoError;
}

int32 FakeSSLHandler::push(cs::PacketList& packets)
{
    int32 code = _accumulator.append(packets);
    // Nothing gathered, old or new, means nothing to process.
    if (!qvFailed(code) && _accumulator.size() == 0) return QvError::eNoError;
    std::shared_ptr<QvMemStore> received;
    if (!qvFailed(code)) code = _accumulator.take(received);
    if (!qvFailed(code)) {
        QvMemReader reader(received);
        code = _process(reader);
        // What was not used (a partial block or record) waits for more bytes.
        const int32 kept = _accumulator.append(reader, reader.getAvailable());
        // The put-back result replaces a success or eIncomplete, so a partial block is not
        // reported as an error; a real processing error is kept.
        if (!qvFailed(code) || code == QvError::eIncomplete) code = kept;
    }
    if (!qvFailed(code)) return QvError::eNoError;
    logging::logResult(code, 3, _tag, u"push: error processing fake-ssl data");
    // The error is forwarded, but this handler does not close itself.
    _forwardIoError();
    return code;
}

int32 FakeSSLHandler::_process(QvMemReader& reader)
{
    if (_state == kData) return _deliverRecords(reader);
    if (_role == kAcceptor && _state == kAwaitingFirstBlock) {
        // The reader stays untouched, so the partial block goes back to the accumulator whole.
        if (reader.getAvailable() < clientHello().size()) return QvError::eIncomplete;
        reader.skip(static_cast<uint32>(clientHello().size()));
        const int32 queued = _queueBlock(serverAnswer());
        if (qvFailed(queued)) return queued;
        // The acceptor falls through and looks for clientFinish in the same bytes.
        _state = kAwaitingFinish;
        cs::notifyOutbound(_id);
    }
    if (_role == kAcceptor) {
        if (reader.getAvailable() < clientFinish().size()) return QvError::eIncomplete;
        reader.skip(static_cast<uint32>(clientFinish().size()));
        return _startDataPhase(reader);
    }
    // Any state other than kData on the initiator means serverAnswer is awaited.
    if (reader.getAvailable() < serverAnswer().size()) return QvError::eIncomplete;
    reader.skip(static_cast<uint32>(serverAnswer().size()));
    int32 code = _queueBlock(clientFinish());
    if (!qvFailed(code)) code = _startDataPhase(reader);
    // Notified even when the data phase fails, since clientFinish may already be queued.
    cs::notifyOutbound(_id);
    return code;
}

int32 FakeSSLHandler::_startDataPhase(QvMemReader& reader)
{
    _timeout.cancel();
    _state = kData;
    cs::StackPtr upper;
    // The upper stack is attached before any record is delivered, so records that followed the
    // finish block in this push go up at once.
    const int32 attached = attachUpperStack(self(), _upper, upper);
    if (qvFailed(attached)) return attached;
    return _deliverRecords(reader);
}

int32 FakeSSLHandler::_deliverRecords(QvMemReader& reader)
{
    cs::PacketList packets;
    const int32 code = extractFakeSslRecords(reader, packets);
    // Records extracted before a bad header still go up, and the error is returned after them.
    if (!packets.empty()) _pushTarget(packets);
    return code;
}

int32 FakeSSLHandler::pull(cs::PacketList& packets)
{
    if (!_pullList.empty()) {
        // Queued handshake blocks go out ahead of any data records.
        packets.insert(packets.end(), _pullList.begin(), _pullList.end());
        _pullList.clear();
    }
    if (_state != kData) return QvError::eNoError;
    cs::PacketList plain;
    const int32 pulled = _pullTarget(plain);
    if (qvFailed(pulled)) {
        logging::logResult(pulled, 3, _tag, u"pull: error pulling fake-ssl data");
        _forwardIoError();
        return pulled;
    }
    for (const cs::PacketPtr& packet : plain) {
        if (!packet) continue;
        const int32 wrapped = _wrapPacket(*packet, packets);
        // A failed packet is logged and skipped; the others are still wrapped and pull returns
        // eNoError.
        if (qvFailed(wrapped)) logging::logResult(wrapped, 3, _tag, u"_pull: failed to add TLS header to packet");
    }
    return QvError::eNoError;
}

int32 FakeSSLHandler::_wrapPacket(const cs::Packet& packet, cs::PacketList& out) const
{
    std::shared_ptr<QvMemStore> bytes;
    int32 code = cs::packetWireBytes(packet, bytes);
    // A success with no bytes yields no record.
    if (qvFailed(code) || !bytes) return code;
    // A record carries at most 65535 bytes: a longer packet takes several.
    cs::PacketList records;
    QvMemReader reader(bytes);
    while (reader.getAvailable() > 0) {
        // A packet of kMaxRecordPayload plus 10 bytes becomes one full record and one 10-byte
        // record.
        const uint32 length = std::min(reader.getAvailable(), kMaxRecordPayload);
        std::shared_ptr<QvMemStore> record;
        code = cs::makeStore(length + kRecordHeaderSize, record);
        if (qvFailed(code)) return code;
        QvMemWriter writer(record);
        writer.writeByte(kDataRecord);
        writer.writeByte(kMajorVersion);
        writer.writeByte(kMinorVersion);
        writer.writeUInt16(static_cast<uint16>(length));
        code = writer.copyFrom(reader, length);
        if (!qvFailed(code)) code = cs::appendPacket(records, std::move(record));
        if (qvFailed(code)) return code;
    }
    // Records are gathered locally, so a packet that fails part way adds none of its records to
    // `out`.
    out.insert(out.end(), records.begin(), records.end());
    return QvError::eNoError;
}

} // namespace comm::io::crypto
