/*
 * Keeps one process-wide factory pointer behind a mutex. It is made as a
 * JInetLibraryServiceFactory the first time either call reaches it. get hands out a copy of the
 * pointer, and exchange swaps a new one in.
 */
#include "sockets/JInet/Assembly/JInetServiceFactory.h"

#include <mutex>

#include "sockets/JInet/Assembly/JInetLibraryServiceFactory.h"

namespace sockets::jinet {

namespace {

std::mutex& factoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<IJInetServiceFactory>& currentFactory()
{
    static std::shared_ptr<IJInetServiceFactory> factory = std::make_shared<JInetLibraryServiceFactory>();
    return factory;
}

} // namespace

std::shared_ptr<IJInetServiceFactory> JInetServiceFactory::get()
{
    std::lock_guard<std::mutex> lock(factoryMutex());
    return currentFactory();
}

std::shared_ptr<IJInetServiceFactory> JInetServiceFactory::exchange(std::shared_ptr<IJInetServiceFactory> factory)
{
    // The replacement is made before the lock is taken, so the allocation never happens while the
    // mutex is held.
    if (!factory) {
        factory = std::make_shared<JInetLibraryServiceFactory>();
    }
    std::lock_guard<std::mutex> lock(factoryMutex());
    currentFactory().swap(factory);
    return factory;
}

} // namespace sockets::jinet
