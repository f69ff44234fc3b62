/*
 * Keeps each thread's service registry in one process-wide ThreadVariable, made on first use, and
 * builds setting, exchange and service registration on it. Success codes from the variable and the
 * registry are reported as 2000.
 */
#include "comm/thread/service/ThreadServices.h"

#include "comm/thread/ThreadVariable.h"

namespace comm::thread::service {

namespace {

// Made on first use, so static initialisers of other files may reach it.
ThreadVariable<IThreadServices>& threadServicesVariable()
{
    static ThreadVariable<IThreadServices> variable;
    return variable;
}

} // namespace

std::shared_ptr<IThreadServices> getThreadServices()
{
    std::shared_ptr<IThreadServices> services;
    threadServicesVariable().get(services);
    return services;
}

int32 setThreadServices(std::shared_ptr<IThreadServices> services)
{
    const int32 code = threadServicesVariable().set(std::move(services));
    return code > QvError::eNoError ? code : QvError::eNoError;
}

int32 exchangeThreadServices(const std::shared_ptr<IThreadServices>& next,
                             const std::shared_ptr<IThreadServices>& expected)
{
    // Nothing changes when next equals expected or the thread holds another registry. With the
    // thread holding A, exchange(B, A) installs B, while exchange(B, C) keeps A and still answers
    // 2000.
    if (next == expected || getThreadServices() != expected) return QvError::eNoError;
    return setThreadServices(next);
}

int32 setService(int32 index, std::shared_ptr<IThreadServices> services, std::shared_ptr<IThreadService> service)
{
    if (!services) services = getThreadServices();
    if (!services) return QvError::eNotInitialized;
    const int32 code = services->setService(index, std::move(service));
    return code > QvError::eNoError ? code : QvError::eNoError;
}

} // namespace comm::thread::service
