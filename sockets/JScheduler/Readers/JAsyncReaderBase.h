#pragma once
// The cached-bytes part that every reader shares: a copy of bytes that the user
// of the reader keeps with it (setCachedData) and asks for again (getCachedData).

#include "runtime/Shared/Memory/QvMemStore.h"
#include "sockets/JScheduler/Readers/IAsyncSourceReader.h"

namespace sockets::jscheduler {

class JAsyncReaderBase : public IAsyncSourceReader
{
public:
    JAsyncReaderBase() = default;
    JAsyncReaderBase(const JAsyncReaderBase&) = delete;
    JAsyncReaderBase& operator=(const JAsyncReaderBase&) = delete;

    // Copies the cached bytes (and their secure flag) into the store;
    // eNotFound (2008) when nothing is cached.
    QvResult getCachedData(QvMemStore& data) override;
    // Keeps a copy of the bytes and their secure flag.
    QvResult setCachedData(const QvMemBlock& data) override;

private:
    QvMemStore _cachedData;
};

} // namespace sockets::jscheduler
