/*
 * Ties the runtime's start and stop to one counter. The lock also covers the initialiser and
 * shutdown calls, so a second user waits until the first user's initialisation has finished.
 */
#include "wizard/app/RuntimeUsers.h"

#include <mutex>

#include "runtime/Shared/Init/RuntimeInitializersStore.h"

namespace RuntimeUsers {

namespace {

constinit std::mutex gLock;
constinit int32 gUsers = 0;   // guarded by gLock

} // namespace

QvResult acquire()
{
    std::lock_guard lock(gLock);
    RuntimeInitializersStore& store = RuntimeInitializersStore::getInstance();
    if (++gUsers == 1) store.runInitializers();
    return store.getResult();
}

void release()
{
    std::lock_guard lock(gLock);
    if (--gUsers <= 0) RuntimeInitializersStore::getInstance().runShutdown();
}

int32 count()
{
    std::lock_guard lock(gLock);
    return gUsers;
}

} // namespace RuntimeUsers
