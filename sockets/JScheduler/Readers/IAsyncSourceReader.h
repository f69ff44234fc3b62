#pragma once
// A source of a request body that hands the body out piece by piece, each piece
// a JAsyncBuffer small enough to send in one go, with room reserved in front of
// its data for a prefix written later. Readers run on the scheduler thread.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JScheduler/Readers/IAsyncSourceReaderListener.h"

class QvMemBlock;
class QvMemStore;

namespace sockets::jscheduler {

class JAsyncBuffer;

class IAsyncSourceReader
{
public:
    virtual ~IAsyncSourceReader() = default;

    // The body's total size in bytes.
    virtual QvResult getSize(uint64& size) = 0;
    // Keeps `size` more bytes free in front of the data of every buffer handed out.
    virtual QvResult reservePrefix(uint32 size) = 0;
    // Begins a read (readId non-zero) from the start of the body; the listener
    // hears when data becomes available.
    virtual QvResult start(uint32 readId, std::weak_ptr<IAsyncSourceReaderListener> listener) = 0;
    virtual void stop() = 0;
    // The next piece; eEnd (2014) once the body is exhausted.
    virtual QvResult readNext(std::shared_ptr<JAsyncBuffer>& buffer) = 0;
    // Gives back the buffer last read: the next readNext answers the same bytes.
    virtual void unread(const std::shared_ptr<JAsyncBuffer>& buffer) = 0;
    // The caller is done with the buffer.
    virtual void releaseBuffer(const std::shared_ptr<JAsyncBuffer>& buffer) = 0;
    // The next readNext starts from the beginning of the body again.
    virtual QvResult rewind() = 0;
    // The bytes kept with setCachedData; eNotFound (2008) when there are none.
    virtual QvResult getCachedData(QvMemStore& data) = 0;
    virtual QvResult setCachedData(const QvMemBlock& data) = 0;
};

} // namespace sockets::jscheduler
