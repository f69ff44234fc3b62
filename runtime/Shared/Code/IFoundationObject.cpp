/*
 * Hands each base object an id from a process-wide atomic counter at construction; the queries
 * answer constants, that stored id or the current process id.
 */
#include "runtime/Shared/Code/IFoundationObject.h"

#include <atomic>

#include "platform/process/ProcessEntry.h"

namespace {

constinit std::atomic<int32> gLastObjectId{-1};

} // namespace

IFoundationObject::IFoundationObject() : _objectId(takeNextObjectId()) {}

IFoundationObject::~IFoundationObject() = default;

bool IFoundationObject::isProxy() const
{
    return false;
}

QvResult IFoundationObject::check() const
{
    return QvResult(QvStatus::eYes);
}

int32 IFoundationObject::getObjectId() const
{
    return _objectId;
}

uint32 IFoundationObject::getProcessId() const
{
    return platform::process::currentProcessId();
}

int32 IFoundationObject::getReserved() const
{
    return 0;
}

int32 IFoundationObject::takeNextObjectId()
{
    // fetch_sub answers the old value, so subtracting 1 yields the value just stored: the first
    // call turns -1 into -2 and answers -2.
    return gLastObjectId.fetch_sub(1, std::memory_order_relaxed) - 1;
}
