#pragma once
// Encodes a request body of unknown length in the chunked transfer coding: every block
// of the inner reader becomes one chunk ("%x\r\n", data, "\r\n"), written in place
// into the 16 bytes of prefix room the encoder asks the inner reader to keep, then the
// closing "0\r\n\r\n", then eEnd.

#include <deque>
#include <memory>

#include "sockets/JScheduler/Readers/JAsyncReaderBase.h"

namespace sockets::jhttp {

class JHttpChunkedStreamEncoder final : public jscheduler::JAsyncReaderBase
{
public:
    static constexpr uint32 kChunkHeaderRoom = 16;

    JHttpChunkedStreamEncoder() = default;

    // Keeps the inner reader, reserves the chunk header room on it and makes the
    // closing block. Failures of the inner reader are passed up.
    QvResult init(std::shared_ptr<jscheduler::IAsyncSourceReader> inner);

    // Always eNotFound (2008) with size 0: the encoded length is not known in advance.
    QvResult getSize(uint64& size) override;
    QvResult reservePrefix(uint32 size) override;
    QvResult start(uint32 readId,
                   std::weak_ptr<jscheduler::IAsyncSourceReaderListener> listener) override;
    void stop() override;
    // A pushed-back block first; then one chunk per inner block, the closing block once
    // the inner reader ends, then eEnd. eUnexpected (2020) for an empty inner block.
    QvResult readNext(std::shared_ptr<jscheduler::JAsyncBuffer>& buffer) override;
    void unread(const std::shared_ptr<jscheduler::JAsyncBuffer>& buffer) override;
    void releaseBuffer(const std::shared_ptr<jscheduler::JAsyncBuffer>& buffer) override;
    // Releases pushed-back blocks and rewinds the inner reader; the closing block
    // will be served again.
    QvResult rewind() override;

private:
    void _releasePushedBack();
    QvResult _encodeChunk(jscheduler::JAsyncBuffer& block);

    std::shared_ptr<jscheduler::IAsyncSourceReader> _inner;
    std::deque<std::shared_ptr<jscheduler::JAsyncBuffer>> _pushedBack;
    std::shared_ptr<jscheduler::JAsyncBuffer> _closingBlock;
    bool _finished = false;
};

} // namespace sockets::jhttp
