/*
 * Runs each host-name lookup as a task on a private dynamic thread pool and reports the addresses
 * or the failure to the requester's weak callback from the worker thread. resolve wraps a
 * ResolverTask in a QvTaskAdapter and queues it; when queuing fails, the callback hears the
 * failure at once on the caller's thread. The pool is the only shared state, and the destructor
 * hands it to stopAndReleasePool.
 */
#include "sockets/JInet/Connect/JAddressResolver.h"

#include <new>

#include "sockets/JInet/Address/IAddressResolverCallback.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JScheduler/JDnsUtil.h"
#include "sockets/JScheduler/QvTaskAdapter.h"

namespace sockets::jinet {

namespace {

constexpr uint32 kInitialThreads = 0;
constexpr uint32 kMaximumThreads = 10;
constexpr int32 kIdleSeconds = 30;

} // namespace

// One lookup on a pool thread; always ends with eNoError, its outcome goes to the
// callback.
class JAddressResolver::ResolverTask final : public QvTask
{
public:
    ResolverTask(const QvString& host, std::weak_ptr<IAddressResolverCallback> callback)
        : QvTask(u"AddressResolveTask", 0), _host(host), _callback(std::move(callback))
    {
    }

    // The task's own result is always eNoError, so the pool never counts a failed lookup as a
    // failed task. The lookup's outcome travels only through the callback, and a callback whose
    // owner is gone is skipped.
    void run(QvResult& result, QvThread&) override
    {
        jscheduler::Ipv4List ipv4;
        jscheduler::Ipv6List ipv6;
        QvResult lookup = jscheduler::JDnsUtil::ipFromString(_host, ipv4, ipv6);
        if (lookup.failed()) lookup = QvResult::errorReturned(lookup, QV_LOCATION);
        if (const std::shared_ptr<IAddressResolverCallback> callback = _callback.lock()) {
            if (lookup.succeeded())
                callback->onResolved(_host, ipv4, ipv6);
            else
                callback->onResolveFailed(_host, lookup);
        }
        result = QvResult(QvError::eNoError);
    }

private:
    const QvString _host;
    const std::weak_ptr<IAddressResolverCallback> _callback;
};

JAddressResolver::JAddressResolver()
    : _pool(std::make_shared<QvDynamicThreadPool>(u"AddressResolver", kInitialThreads, kMaximumThreads, kIdleSeconds))
{
}

JAddressResolver::~JAddressResolver()
{
    // The last owner may let go in an answer, on one of the pool's workers.
    stopAndReleasePool(std::move(_pool));
}

int32 JAddressResolver::getServiceId() const
{
    return JInetServiceId::eAddressResolver;
}

void JAddressResolver::resolve(const QvString& host, std::weak_ptr<IAddressResolverCallback> callback)
{
    QvResult queued;
    // An allocation failure and the pool's refusal both end up in queued, so the single fallback
    // below covers either case and the requester still hears exactly one answer.
    try {
        auto task = std::make_shared<ResolverTask>(host, callback);
        queued = _pool->addTask(std::make_shared<jscheduler::QvTaskAdapter>(std::move(task)));
        if (queued.failed()) queued = QvResult::errorReturned(queued, QV_LOCATION);
    } catch (const std::bad_alloc&) {
        queued = QvResult::makeError(QvError::eNoMemory, u"Allocation failure", QV_LOCATION);
    }
    if (queued.succeeded()) return;
    if (const std::shared_ptr<IAddressResolverCallback> requester = callback.lock())
        requester->onResolveFailed(host, queued);
}

} // namespace sockets::jinet
