/*
 * Runs crypto requests on one background thread shared by the process; acquire hands out the
 * running executor or makes one with a single consumer of the request queue. The thread sleeps in
 * Wakeup until the consumer signals or 100 ms pass. It then pulls every waiting message, executes
 * each request and posts it back to the queue stamped in its spare field. The destructor stops the
 * loop and joins the thread.
 */
#include "comm/io/crypto/CryptoExecutor.h"

#include <chrono>

#include "comm/io/crypto/CryptoRequest.h"
#include "comm/queues/IConsumerPolicy.h"
#include "comm/queues/QueuesProviderFactory.h"

namespace comm::io::crypto {

// Wakes the thread when requests arrive, and tells it to stop.
class CryptoExecutor::Wakeup final : public notify::INotifiable
{
public:
    void notify() override
    {
        {
            std::lock_guard<std::mutex> guard(_lock);
            // Setting the flag under the lock before notifying means a waiter that has not yet
            // slept still sees the wake-up.
            _woken = true;
        }
        _changed.notify_one();
    }
    void stop()
    {
        {
            std::lock_guard<std::mutex> guard(_lock);
            _stopping = true;
        }
        _changed.notify_one();
    }
    // False once stopping. The wait is bounded so that a missed wake-up only
    // delays.
    bool wait()
    {
        std::unique_lock<std::mutex> guard(_lock);
        _changed.wait_for(guard, std::chrono::milliseconds(100), [this] { return _woken || _stopping; });
        // Once stopping, wait returns false even with requests still queued, so those are never
        // executed.
        _woken = false;
        return !_stopping;
    }

private:
    std::mutex _lock;
    std::condition_variable _changed;
    bool _woken = false;
    bool _stopping = false;
};

int32 CryptoExecutor::acquire(std::shared_ptr<CryptoExecutor>& out)
{
    static std::mutex lock;
    // Held weakly: the executor lives while a dispatcher holds it, and after the last one lets go,
    // the next acquire builds a new one.
    static std::weak_ptr<CryptoExecutor> running;
    std::lock_guard<std::mutex> guard(lock);
    out = running.lock();
    if (out) return QvError::eNoError;
    std::shared_ptr<queues::SharedQueuesProvider> provider;
    int32 code = queues::QueuesProviderFactory::currentProvider(provider);
    if (qvFailed(code)) return code;
    std::shared_ptr<queues::QueueConsumer> consumer;
    code = provider->createConsumer(kRequestQueue, std::make_shared<queues::SingleConsumerPolicy>(), consumer);
    if (qvFailed(code)) return code;
    try {
        out = std::make_shared<CryptoExecutor>(std::move(provider), std::move(consumer));
    } catch (const std::exception&) {
        out.reset();
        return QvError::eNoMemory;
    }
    running = out;
    return QvError::eNoError;
}

CryptoExecutor::CryptoExecutor(std::shared_ptr<queues::SharedQueuesProvider> provider,
                               std::shared_ptr<queues::QueueConsumer> consumer)
    : _provider(std::move(provider)), _consumer(std::move(consumer)), _wakeup(std::make_shared<Wakeup>())
{
    // The notifiable is set before the thread starts, so the first arrivals already wake it.
    _consumer->setNotifiable(_wakeup);
    _thread = std::thread([this] { _run(); });
}

CryptoExecutor::~CryptoExecutor()
{
    _wakeup->stop();
    // Joining before the members are destroyed keeps _run from touching a destroyed consumer or
    // provider.
    if (_thread.joinable()) _thread.join();
}

void CryptoExecutor::_run()
{
    while (_wakeup->wait()) {
        queues::MessageQueue messages;
        // Each wake drains everything waiting in the request queue at once.
        _consumer->pull(messages);
        for (const auto& message : messages) {
            const auto request = std::dynamic_pointer_cast<CryptoRequest>(message);
            if (!request) continue;
            request->execute();
            // A poster that has gone drops the answer.
            _provider->postMessage(static_cast<int32>(request->getSpare()), request);
        }
    }
}

} // namespace comm::io::crypto
