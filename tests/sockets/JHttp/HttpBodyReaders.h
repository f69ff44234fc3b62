#pragma once
// Request bodies for the HTTP client's tests: one whose reader tells its length and
// one whose reader cannot (so the request is sent chunked).

#include <cstring>
#include <memory>
#include <string>

#include "runtime/Shared/Memory/QvMemStore.h"
#include "sockets/JScheduler/Readers/JAsyncBlockReader.h"
#include "sockets/JScheduler/Readers/JAsyncBuffer.h"

namespace sockets::jhttp::test {

// A body whose reader cannot tell its length, served in blocks of the given size.
class UnsizedHttpBodyReader final : public jscheduler::JAsyncReaderBase
{
public:
    UnsizedHttpBodyReader(const std::string& bytes, uint32 blockSize)
    {
        QvMemStore data;
        data.resize(static_cast<uint32>(bytes.size()));
        if (!bytes.empty()) std::memcpy(data.getData(), bytes.data(), bytes.size());
        _inner.setData(data, blockSize);
    }
    QvResult getSize(uint64& size) override
    {
        size = 0;
        return QvResult(QvError::eNotFound);
    }
    QvResult reservePrefix(uint32 size) override { return _inner.reservePrefix(size); }
    QvResult start(uint32 id, std::weak_ptr<jscheduler::IAsyncSourceReaderListener> l) override
    {
        return _inner.start(id, std::move(l));
    }
    void stop() override { _inner.stop(); }
    QvResult readNext(std::shared_ptr<jscheduler::JAsyncBuffer>& buffer) override { return _inner.readNext(buffer); }
    void unread(const std::shared_ptr<jscheduler::JAsyncBuffer>& buffer) override { _inner.unread(buffer); }
    void releaseBuffer(const std::shared_ptr<jscheduler::JAsyncBuffer>& buffer) override { _inner.releaseBuffer(buffer); }
    QvResult rewind() override { return _inner.rewind(); }

private:
    jscheduler::JAsyncBlockReader _inner;
};

inline std::shared_ptr<jscheduler::IAsyncSourceReader> sizedHttpBody(const std::string& bytes, uint32 blockSize = 4096)
{
    auto reader = std::make_shared<jscheduler::JAsyncBlockReader>();
    QvMemStore data;
    data.resize(static_cast<uint32>(bytes.size()));
    if (!bytes.empty()) std::memcpy(data.getData(), bytes.data(), bytes.size());
    reader->setData(data, blockSize);
    return reader;
}

} // namespace sockets::jhttp::test
