/*
 * Wraps an inner async reader so that each block it yields becomes one chunk of the chunked
 * transfer coding. The size header goes into the prefix room reserved in init, and the CRLF is
 * appended after the data. init must run before start and readNext. readNext serves pushed-back
 * blocks first, then encoded inner blocks, then one reusable closing block once the inner reader
 * ends, and then eEnd. _finished and the pushed-back queue hold the state that readNext, rewind
 * and stop share.
 */
#include "sockets/JHttp/JHttpChunkedStreamEncoder.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "sockets/JScheduler/Readers/JAsyncBuffer.h"

namespace sockets::jhttp {

using jscheduler::IAsyncSourceReader;
using jscheduler::IAsyncSourceReaderListener;
using jscheduler::JAsyncBuffer;

namespace {

constexpr char kClosingChunk[] = "0\r\n\r\n";
// Length without the terminating NUL, 5 bytes.
constexpr uint32 kClosingChunkLength = sizeof(kClosingChunk) - 1;

} // namespace

QvResult JHttpChunkedStreamEncoder::init(std::shared_ptr<IAsyncSourceReader> inner)
{
    if (!inner) return QvResult::errorReturned(QvError::eNullPointer, QV_LOCATION);
    _inner = std::move(inner);
    // Room for the largest header: a uint32 in hex needs 8 digits plus CRLF, under 16 bytes.
    QvResult result = _inner->reservePrefix(kChunkHeaderRoom);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    // Made once and reused on every end; releaseBuffer keeps it from the inner reader.
    _closingBlock.reset(new (std::nothrow) JAsyncBuffer);
    if (!_closingBlock) return QvResult::errorReturned(QvError::eNoMemory, QV_LOCATION);
    result = _closingBlock->allocate(kClosingChunkLength);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

QvResult JHttpChunkedStreamEncoder::getSize(uint64& size)
{
    size = 0;
    return QvResult(QvError::eNotFound);
}

QvResult JHttpChunkedStreamEncoder::reservePrefix(uint32 size)
{
    if (!_inner) return QvResult::errorReturned(QvError::eNotInitialized, QV_LOCATION);
    QvResult result = _inner->reservePrefix(size);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

QvResult JHttpChunkedStreamEncoder::start(uint32 readId,
                                          std::weak_ptr<IAsyncSourceReaderListener> listener)
{
    if (!_inner) return QvResult::errorReturned(QvError::eNotInitialized, QV_LOCATION);
    // A restart serves the closing block again.
    _finished = false;
    QvResult result = _inner->start(readId, std::move(listener));
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

void JHttpChunkedStreamEncoder::stop()
{
    // Pushed-back blocks go back to the inner reader before it stops.
    _releasePushedBack();
    if (_inner) _inner->stop();
}

QvResult JHttpChunkedStreamEncoder::readNext(std::shared_ptr<JAsyncBuffer>& buffer)
{
    // Unread blocks come back in the order they were pushed.
    if (!_pushedBack.empty()) {
        buffer = std::move(_pushedBack.front());
        _pushedBack.pop_front();
        return QvResult(QvError::eNoError);
    }
    if (_finished) return QvResult(QvError::eEnd);
    if (!_inner) return QvResult::errorReturned(QvError::eNotInitialized, QV_LOCATION);

    std::shared_ptr<JAsyncBuffer> block;
    QvResult result = _inner->readNext(block);
    if (result.getCode() == QvError::eEnd) {
        _finished = true;
        // Refilled from kClosingChunk on every end, so the block holds the same 5 bytes after a
        // rewind.
        _closingBlock->clear();
        std::memcpy(_closingBlock->getData(), kClosingChunk, kClosingChunkLength);
        _closingBlock->setLength(kClosingChunkLength);
        buffer = _closingBlock;
        return QvResult(QvError::eNoError);
    }
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    // An empty block would encode as "0\r\n\r\n", the closing chunk, and end the body early, so it
    // is refused.
    if (!block || block->getLength() == 0) {
        if (block) _inner->releaseBuffer(block);
        return QvResult::makeError(QvError::eUnexpected, u"Chunked encoding of empty buffer",
                                   QV_LOCATION);
    }
    result = _encodeChunk(*block);
    if (result.failed()) {
        // On failure the block goes back to the inner reader, not to the caller.
        _inner->releaseBuffer(block);
        return QvResult::errorReturned(result, QV_LOCATION);
    }
    buffer = std::move(block);
    return QvResult(QvError::eNoError);
}

QvResult JHttpChunkedStreamEncoder::_encodeChunk(JAsyncBuffer& block)
{
    const uint32 length = block.getLength();
    char header[kChunkHeaderRoom + 1];
    // A 300-byte block gives "12c\r\n", 5 bytes, which go into the prefix room.
    const int headerLength = std::snprintf(header, sizeof(header), "%x\r\n", length);
    QvResult result = block.addPrefix(header, static_cast<uint32>(headerLength));
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);

    // The data's "\r\n" goes after the data, growing the block's store when needed.
    QvMemStore& store = block.getStore();
    // Store offset just past the data; the store must reach two bytes beyond it for the CRLF.
    const uint32 dataEnd = block.getDataStart() + length;
    if (store.getSize() < dataEnd + 2) {
        const int32 code = store.resize(dataEnd + 2);
        if (qvFailed(code)) return QvResult::errorReturned(code, QV_LOCATION);
    }
    block.getData()[length] = '\r';
    block.getData()[length + 1] = '\n';
    // The length now covers the data and its CRLF, 302 for a 300-byte block, before commitPrefix.
    block.setLength(length + 2);
    block.commitPrefix();
    return QvResult(QvError::eNoError);
}

void JHttpChunkedStreamEncoder::unread(const std::shared_ptr<JAsyncBuffer>& buffer)
{
    if (buffer) _pushedBack.push_back(buffer);
}

void JHttpChunkedStreamEncoder::releaseBuffer(const std::shared_ptr<JAsyncBuffer>& buffer)
{
    // The closing block belongs to the encoder, so it never goes to the inner reader.
    if (!buffer || buffer == _closingBlock) return;
    if (_inner) _inner->releaseBuffer(buffer);
}

QvResult JHttpChunkedStreamEncoder::rewind()
{
    _releasePushedBack();
    _finished = false;
    // Before init there is no inner reader to rewind.
    if (!_inner) return QvResult(QvError::eNoError);
    QvResult result = _inner->rewind();
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    return result;
}

void JHttpChunkedStreamEncoder::_releasePushedBack()
{
    for (const auto& block : _pushedBack) releaseBuffer(block);
    _pushedBack.clear();
}

} // namespace sockets::jhttp
