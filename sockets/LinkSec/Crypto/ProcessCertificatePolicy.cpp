/*
 * Keeps one process-wide policy pointer behind a mutex in a function-local static created on first
 * use, so the reader and the setter may run on any thread.
 */
#include "sockets/LinkSec/Crypto/ProcessCertificatePolicy.h"

#include <mutex>

namespace comm::crypto {

namespace {

struct PolicySlot
{
    std::mutex lock;
    std::shared_ptr<ICertificatePolicy> policy;
};

PolicySlot& slot()
{
    static PolicySlot instance;
    return instance;
}

} // namespace

std::shared_ptr<ICertificatePolicy> processCertificatePolicy()
{
    PolicySlot& current = slot();
    std::lock_guard<std::mutex> guard(current.lock);
    return current.policy;
}

std::shared_ptr<ICertificatePolicy> setProcessCertificatePolicy(std::shared_ptr<ICertificatePolicy> policy)
{
    PolicySlot& current = slot();
    std::lock_guard<std::mutex> guard(current.lock);
    // The swap leaves the old policy in the argument, which is returned; anyone who already holds
    // the old pointer keeps it alive.
    current.policy.swap(policy);
    return policy;
}

} // namespace comm::crypto
