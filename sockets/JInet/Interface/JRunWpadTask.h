#pragma once
// One WPAD discovery, run on the executor's pool thread: asks "wininet.dll"'s
// DetectAutoProxyUrl (DHCP and DNS) for the script URL and reports the answer to
// the executor, unless the pool is being stopped.

#include "runtime/Shared/Threads/QvTask.h"

namespace sockets::jinet {

class IWpadExecListener;

class JRunWpadTask final : public QvTask
{
public:
    // The answer buffer, and the length the call is told (one byte kept for the NUL).
    static constexpr uint32 kUrlBufferSize = 1024;
    static constexpr uint32 kUrlLength = kUrlBufferSize - 1;

    explicit JRunWpadTask(IWpadExecListener& executor);

    // Always eNoError: the discovery's own outcome goes to the executor.
    void run(QvResult& result, QvThread& thread) override;

private:
    IWpadExecListener& _executor;
};

} // namespace sockets::jinet
