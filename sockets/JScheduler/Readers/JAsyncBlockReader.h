#pragma once
// Serves a body held in memory: a copy of the bytes handed out in buffers of at
// most the chunk size, each with the reserved prefix room in front of its data
// (so a chunk carries at most chunk size minus reserved prefix bytes of data).
// All data is there from the start: the listener is kept but never needed.

#include <memory>

#include "runtime/Shared/Memory/QvMemStore.h"
#include "sockets/JScheduler/Readers/JAsyncReaderBase.h"

namespace sockets::jscheduler {

class JAsyncBlockReader final : public JAsyncReaderBase
{
public:
    JAsyncBlockReader() = default;

    // Copies the bytes and their secure flag, keeps the chunk size and goes back
    // to the start. eBadParameter (2005) when the chunk size leaves no room for
    // data after the reserved prefix.
    QvResult setData(const QvMemBlock& data, uint32 chunkSize);

    QvResult getSize(uint64& size) override;
    // eBadState (2035) "Reader already active" while started; eTooLong (2033) when
    // the reserved prefix would reach the chunk size.
    QvResult reservePrefix(uint32 size) override;
    QvResult start(uint32 readId, std::weak_ptr<IAsyncSourceReaderListener> listener) override;
    void stop() override;
    // A new buffer per call (the data's secure flag goes with it); eEnd at the end.
    QvResult readNext(std::shared_ptr<JAsyncBuffer>& buffer) override;
    // Moves back by the body bytes the buffer was read with (never before the
    // start), so the next readNext gives the same bytes again, even after a
    // prefix was committed into the buffer.
    void unread(const std::shared_ptr<JAsyncBuffer>& buffer) override;
    void releaseBuffer(const std::shared_ptr<JAsyncBuffer>& buffer) override;
    QvResult rewind() override;

private:
    QvMemStore _data;
    uint32 _chunkSize = 0;
    uint32 _readPosition = 0;
    uint32 _reservedPrefix = 0;
    std::weak_ptr<IAsyncSourceReaderListener> _listener;
    uint32 _readId = 0;
};

} // namespace sockets::jscheduler
