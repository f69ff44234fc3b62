/*
 * Sends through pull and _pullDownPacket, and receives through _pushUpPacket, _accumulatePacket,
 * _keepPiece and _reassemblePacket. On the way down, a payload over maxFragment is copied into
 * pieces: the first piece is built from the original packet and the rest from their payload alone.
 * All pieces of a packet join the queue together, and pull spreads them over several pulls. On the
 * way up, whole packets pass straight through, while pieces are appended to one growing store
 * until the last one rebuilds the packet. _discardPieces clears the pending state on completion,
 * on refusal and on reset.
 */
#include "comm/transport/stack/FragmentationStack.h"

#include <algorithm>


namespace comm::transport::stack {

namespace {

int32 copyPiece(const QvMemStore& payload, uint32 offset, uint32 size, std::shared_ptr<QvMemStore>& out)
{
    // The caller keeps offset + size within the payload; the bytes land at the start of a fresh
    // store.
    const int32 made = comm::stack::makeStore(size, out);
    if (qvFailed(made)) return made;
    const QvResult written = out->write(payload.getData() + offset, size, 0);
    return written.failed() ? written.getCode() : QvError::eNoError;
}

} // namespace

FragmentationStack::FragmentationStack(std::shared_ptr<FragmentationConfig> config,
                                       std::shared_ptr<FragmentationStats> stats)
    : TransportLayer(u"FragmentationStack", std::move(stats)), _config(std::move(config))
{
}

int32 FragmentationStack::init()
{
    if (!_config || !_stats) return QvError::ePreconditionFailed;
    return _config->maxFragment == 0 ? QvError::eVerifyFailed : QvError::eNoError;
}

void FragmentationStack::reset()
{
    _discardPieces();
    _sendQueue.clear();
}

void FragmentationStack::_discardPieces()
{
    _firstHeaders.reset();
    _reassembly.reset();
    _pieceCount = 0;
    _piecesBytes = 0;
}

int32 FragmentationStack::pull(PacketList& packets)
{
    int32 code = QvError::eNoError;
    if (_sendQueue.empty()) {
        PacketList queued;
        // Packets already produced are queued even when some packet failed, and the failure code
        // is returned after this pull's release.
        code = TransportLayer::pull(queued);
        for (PacketPtr& packet : queued) _sendQueue.push_back(std::move(packet));
        if (qvFailed(code)) {
            logging::logResult(code, 3, _tag, u"pull: failed to extract fragments from one or more packets");
        }
    }
    uint64 released = 0;
    uint64 bytes = 0;
    while (!_sendQueue.empty()) {
        const uint64 size = _sendQueue.front()->payloadSize();
        // The first packet always leaves. After it, the loop stops at maxFragments packets or when
        // the next packet would pass maxBytes; with the defaults and 2048-byte pieces, six leave
        // (12288 bytes) and the seventh waits.
        if (released > 0 && (released >= _config->maxFragments || bytes + size > _config->maxBytes)) break;
        packets.push_back(std::move(_sendQueue.front()));
        _sendQueue.pop_front();
        ++released;
        bytes += size;
    }
    return code;
}

int32 FragmentationStack::_pullDownPacket(const PacketPtr& packet, PacketList& down)
{
    const uint32 maxFragment = _config->maxFragment;
    const uint32 size = packet->payloadSize();
    if (size <= maxFragment) {
        const int32 pushed = packet->pushHeader(FragmentationHeader(false, false));
        if (qvFailed(pushed)) return pushed;
        down.push_back(packet);
        return QvError::eNoError;
    }
    PacketList pieces;
    // Example: 5000 bytes with maxFragment 2048 give pieces of 2048, 2048 and 904, and only the
    // third is marked last.
    for (uint32 offset = 0; offset < size; offset += maxFragment) {
        const uint32 pieceSize = std::min(maxFragment, size - offset);
        std::shared_ptr<QvMemStore> piece;
        int32 code = copyPiece(*packet->payload(), offset, pieceSize, piece);
        PacketPtr made;
        if (!qvFailed(code)) {
            code = offset == 0 ? comm::stack::makePacket(*packet, std::move(piece), made)
                               : comm::stack::makePacket(std::move(piece), made);
        }
        if (!qvFailed(code)) code = made->pushHeader(FragmentationHeader(true, offset + pieceSize == size));
        // Pieces reach down only after the loop, so a failure leaves nothing of this packet in the
        // output list.
        if (qvFailed(code)) return code;
        pieces.push_back(std::move(made));
    }
    down.insert(down.end(), pieces.begin(), pieces.end());
    return QvError::eNoError;
}

int32 FragmentationStack::_pushUpPacket(const PacketPtr& packet, PacketList& up)
{
    FragmentationHeader header;
    const int32 popped = packet->popHeader(header);
    if (qvFailed(popped)) return popped;
    const int32 code = _accumulatePacket(packet, header, up);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"_pushUp: failed to accumulate packet with size %u", packet->payloadSize());
        // Any failure to accumulate, whether a refusal or a failed copy, also raises an error
        // event for the connection.
        _raiseError(QvError::eIOError);
    }
    return code;
}

int32 FragmentationStack::_accumulatePacket(const PacketPtr& packet, const FragmentationHeader& header,
                                            PacketList& up)
{
    const bool pending = _pieceCount > 0;
    const uint32 size = packet->payloadSize();
    // A "more follows" piece without payload moves no packet forward: never sent.
    const bool empty = header.fragment && !header.last && size == 0;
    // The sender cuts only payloads over maxFragment, so every cut packet has at least two pieces
    // and a last piece can never start a packet.
    if ((!header.fragment && pending) || (header.fragment && header.last && !pending) || empty) {
        logging::log(3, _tag, u"_accumulatePacket: received an invalid or unexpected fragment");
        return QvError::eUnexpected;
    }
    // An oversized piece is only counted and logged; the packet limits below still decide whether
    // it is kept.
    if (size > _config->maxFragment) {
        ++_stats->overSizedFrags;
        logging::log(2, _tag, u"_accumulatePacket: fragment size %d exceeds the limit %d bytes",
                     static_cast<int32>(size), static_cast<int32>(_config->maxFragment));
    }
    if (!header.fragment) {
        up.push_back(packet);
        return QvError::eNoError;
    }
    // Example with the defaults: fifty 2048-byte pieces reach exactly 102400, and the fifty-first
    // is refused.
    if (_piecesBytes + size > _config->maxPacket) {
        logging::log(2, _tag, u"_reassemblePacket: packet size %d exceeds the limit %d bytes",
                     static_cast<int32>(std::min<uint64>(_piecesBytes + size, 0x7FFFFFFF)),
                     static_cast<int32>(_config->maxPacket));
        return _refuseOversized();
    }
    // The default gives maxPieces 401, so pieces of 256 bytes or more meet the byte limit first;
    // this count bounds a stream of tiny pieces.
    if (_pieceCount + 1 > maxPieces()) {
        logging::log(2, _tag, u"_reassemblePacket: packet of %d pieces exceeds the limit %d pieces",
                     static_cast<int32>(std::min<uint64>(_pieceCount + 1, 0x7FFFFFFF)),
                     static_cast<int32>(std::min<uint64>(maxPieces(), 0x7FFFFFFF)));
        return _refuseOversized();
    }
    const int32 kept = _keepPiece(*packet);
    if (qvFailed(kept)) {
        // A failed copy drops everything pending rather than keep a packet with a gap.
        _discardPieces();
        return kept;
    }
    return header.last ? _reassemblePacket(up) : QvError::eNoError;
}

int32 FragmentationStack::_refuseOversized()
{
    ++_stats->overSizedPkts;
    _discardPieces();
    return QvError::eTooMany;
}

int32 FragmentationStack::_keepPiece(const comm::stack::Packet& piece)
{
    const uint32 size = piece.payloadSize();
    if (!_reassembly) {
        // Only the first piece creates the store, sized to that piece, and a headers-only packet
        // built with a null payload.
        int32 code = comm::stack::makePacket(piece, nullptr, _firstHeaders);
        if (!qvFailed(code)) code = comm::stack::makeStore(size, _reassembly);
        if (qvFailed(code)) return code;
    }
    const uint64 needed = _piecesBytes + size;
    if (needed > _reassembly->getCapacity()) {
        // Doubling keeps the copying linear; the limit has been checked, so
        // "maxPacket" caps what is reserved.
        const uint64 doubled = std::max<uint64>(needed, 2ull * _reassembly->getCapacity());
        // Example: with 2048 held, capacity 2048 and a 2048-byte piece, doubling gives 4096. With
        // capacity 65536 and a need of 100000, doubling would give 131072, but capacity is held to
        // maxPacket, 102400.
        const uint64 capacity = std::min<uint64>(doubled, std::max<uint64>(needed, _config->maxPacket));
        const int32 grown = _reassembly->setCapacity(static_cast<uint32>(capacity));
        if (qvFailed(grown)) return grown;
    }
    // An empty last piece writes nothing but still counts as a piece.
    if (size > 0) {
        const QvResult written =
            _reassembly->write(piece.payload()->getData(), size, static_cast<uint32>(_piecesBytes));
        if (written.failed()) return written.getCode();
    }
    ++_pieceCount;
    _piecesBytes = needed;
    return QvError::eNoError;
}

int32 FragmentationStack::_reassemblePacket(PacketList& up)
{
    if (!_firstHeaders || !_reassembly) return QvError::eVerifyFailed;
    PacketPtr packet;
    const int32 code = comm::stack::makePacket(*_firstHeaders, std::move(_reassembly), packet);
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag,
                           u"_reassemblePacket: failed to reassemble %d fragments with a %d byte payload",
                           static_cast<int32>(_pieceCount), static_cast<int32>(_piecesBytes));
        _discardPieces();
        return code;
    }
    // The pending state is cleared on both paths, so a failed rebuild does not block the next
    // packet.
    _discardPieces();
    up.push_back(std::move(packet));
    return QvError::eNoError;
}

} // namespace comm::transport::stack
