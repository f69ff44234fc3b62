/*
 * The base destructor drops a named object's table entry; waking pokes each waiter registered
 * under the state lock.
 */
#include "platform/sync/KernelObject.h"

#include "platform/sync/NameTable.h"
#include "platform/sync/Waiter.h"

namespace platform::sync {

KernelObject::~KernelObject()
{
    if (!_nameTableKey.empty()) NameTable::instance().forget(_nameTableKey);
}

void KernelObject::_wakeWaiters()
{
    for (Waiter* waiter : _waiters) waiter->poke();
}

} // namespace platform::sync
