#pragma once
// The worker threads behind an adaptor agent's delivery streams. A stream's
// worker serves that stream alone while it is open; once the stream is
// retired and its last task has run, the worker is kept idle (a few at most)
// and serves a later stream under that stream's name. A session's set-up and
// tear-down then make and join no thread: on some machines that costs more
// than the rest of the set-up.
//
// Thread-safe; retire and clear wait for workers, so call them holding no lock
// that a delivery task may wait for.

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "runtime/Shared/Threads/QvWorkerThread.h"

namespace comm::rpc {

class DeliveryWorkers
{
public:
    static constexpr std::size_t kKeptWorkers = 4;

    DeliveryWorkers() = default;
    // clear.
    ~DeliveryWorkers();
    DeliveryWorkers(const DeliveryWorkers&) = delete;
    DeliveryWorkers& operator=(const DeliveryWorkers&) = delete;

    // A running worker named "DeliveryStream(<stream>)" (the log name of its
    // tasks): a kept one when there is one, else a new one. 2004 when none can be
    // made, 2022 (eVerifyFailed) when a new one is not valid, or its start's
    // failure.
    int32 open(int32 stream, std::unique_ptr<QvWorkerThread>& out);
    // The worker's queue must hold no task of its stream but the one it may be
    // running (QvWorkerThread::cancelQueued). Waits until that task has run,
    // then keeps the worker, or stops and joins it when kKeptWorkers are kept
    // already or it has ended.
    void retire(std::unique_ptr<QvWorkerThread> worker);
    // Stops and joins the kept workers.
    void clear();

    std::size_t keptCount();

private:
    std::mutex _lock;
    std::vector<std::unique_ptr<QvWorkerThread>> _kept;   // guarded by _lock
};

// Asks the worker to stop and joins it.
void endWorker(std::unique_ptr<QvWorkerThread>& worker);

} // namespace comm::rpc
