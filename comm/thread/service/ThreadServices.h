#pragma once
// How code on a platform thread reaches the services of its own thread. A
// thread without services, or without the asked service, gets 2007; these
// functions never create services.

#include <memory>

#include "comm/thread/service/IThreadServices.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::thread::service {

// The calling thread's services; empty when none (or no slot could be had).
std::shared_ptr<IThreadServices> getThreadServices();
// Installs (empty clears) the calling thread's services: 2000, or 2007 without a slot.
int32 setThreadServices(std::shared_ptr<IThreadServices> services);
// Installs next only while the calling thread's services are expected (and
// next is not expected itself); otherwise leaves them in place. 2000 or the
// failure of setThreadServices.
int32 exchangeThreadServices(const std::shared_ptr<IThreadServices>& next,
                             const std::shared_ptr<IThreadServices>& expected);

// The service under index of services (the calling thread's when empty), as
// ServiceT: 2000 with it; 2007 without services or without such a service (out
// empty); the registry's failure.
template <typename ServiceT>
int32 getService(int32 index, std::shared_ptr<IThreadServices> services, std::shared_ptr<ServiceT>& out)
{
    out.reset();
    if (!services) services = getThreadServices();
    if (!services) return QvError::eNotInitialized;
    std::shared_ptr<IThreadService> service;
    const int32 code = services->getService(index, service);
    if (code > QvError::eNoError) return code;
    out = std::dynamic_pointer_cast<ServiceT>(service);
    return out ? QvError::eNoError : QvError::eNotInitialized;
}

// Registers a service under index of services (the calling thread's when
// empty): 2000; 2007 without services; the registry's failure.
int32 setService(int32 index, std::shared_ptr<IThreadServices> services, std::shared_ptr<IThreadService> service);

} // namespace comm::thread::service
