#pragma once
// Chains several readers into one body: reads go to the current reader until it
// answers eEnd, then the next one is started and read from. The composite is the
// listener of its inner readers and passes their news on to its own listener, so
// it must be held by std::shared_ptr while it is started.

#include <cstddef>
#include <memory>
#include <vector>

#include "sockets/JScheduler/Readers/JAsyncReaderBase.h"

namespace sockets::jscheduler {

class JAsyncCompositeReader final : public JAsyncReaderBase,
                                    public IAsyncSourceReaderListener,
                                    public std::enable_shared_from_this<JAsyncCompositeReader>
{
public:
    JAsyncCompositeReader() = default;

    // Appends the reader to the chain.
    QvResult addReader(std::shared_ptr<IAsyncSourceReader> reader);

    // The sum of every reader's size; the first failure.
    QvResult getSize(uint64& size) override;
    // Reserves the room on every reader; the first failure.
    QvResult reservePrefix(uint32 size) override;
    // Starts the first reader (with this composite as its listener); eNoError
    // without readers.
    QvResult start(uint32 readId, std::weak_ptr<IAsyncSourceReaderListener> listener) override;
    // Stops the current reader; the composite counts as not started.
    void stop() override;
    // eEnd once the last reader is exhausted; other failures as the reader gave them.
    QvResult readNext(std::shared_ptr<JAsyncBuffer>& buffer) override;
    // Passed to the current reader, if any.
    void unread(const std::shared_ptr<JAsyncBuffer>& buffer) override;
    void releaseBuffer(const std::shared_ptr<JAsyncBuffer>& buffer) override;
    // Rewinds every reader and makes the first one current again (restarted
    // while this composite is started).
    QvResult rewind() override;

    void onDataAvailable() override;

private:
    static constexpr std::size_t kNoReader = static_cast<std::size_t>(-1);

    QvResult _startCurrent();

    std::vector<std::shared_ptr<IAsyncSourceReader>> _readers;
    std::size_t _current = kNoReader;
    std::weak_ptr<IAsyncSourceReaderListener> _listener;
    uint32 _readId = 0;
};

} // namespace sockets::jscheduler
