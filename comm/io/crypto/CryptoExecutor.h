#pragma once
// The one thread of the process that runs threaded crypto: it consumes queue 2
// in posting order, executes each request on its handle and posts it back to
// the queue named by its spare word. Shared by every crypto dispatcher; the
// thread ends when the last dispatcher lets it go.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "comm/queues/QueueConsumer.h"
#include "comm/queues/SharedQueuesProvider.h"

namespace comm::io::crypto {

class CryptoExecutor
{
public:
    static constexpr int32 kRequestQueue = 2;

    // The running executor, or a new one: 2000; the queues provider's failure
    // (2007 before it exists); 2011 when another consumer holds queue 2.
    static int32 acquire(std::shared_ptr<CryptoExecutor>& out);

    CryptoExecutor(std::shared_ptr<queues::SharedQueuesProvider> provider,
                   std::shared_ptr<queues::QueueConsumer> consumer);
    // Stops and joins the thread; requests not yet run are dropped.
    ~CryptoExecutor();
    CryptoExecutor(const CryptoExecutor&) = delete;
    CryptoExecutor& operator=(const CryptoExecutor&) = delete;

private:
    class Wakeup;

    void _run();

    std::shared_ptr<queues::SharedQueuesProvider> _provider;
    std::shared_ptr<queues::QueueConsumer> _consumer;
    std::shared_ptr<Wakeup> _wakeup;
    std::thread _thread;
};

} // namespace comm::io::crypto
