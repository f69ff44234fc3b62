/*
 * Each function finds the calling thread's io service (index 5) through getService, cast to the
 * interface it needs, and forwards to it. A missing registry, or a service lacking that interface,
 * gives 2007 before any call. The service's successes become 2000 and its failures pass on
 * unchanged.
 */
#include "comm/thread/service/IoStackAccess.h"

#include "comm/thread/SuccessCode.h"
#include "comm/thread/service/ICertificateReloader.h"
#include "comm/thread/service/ThreadServices.h"

namespace comm::thread::service {

namespace {

int32 currentIoService(std::shared_ptr<IIoStackService>& out)
{
    // A null registry makes getService use the calling thread's registry.
    return getService(kIoService, nullptr, out);
}

} // namespace

int32 attachIoStack(const std::shared_ptr<io::stack::IoStack>& stack)
{
    std::shared_ptr<IIoStackService> service;
    const int32 code = currentIoService(service);
    return qvFailed(code) ? code : successAs2000(service->registerStackKeys(stack));
}

int32 detachIoStack(const std::shared_ptr<io::stack::IoStack>& stack)
{
    std::shared_ptr<IIoStackService> service;
    const int32 code = currentIoService(service);
    return qvFailed(code) ? code : successAs2000(service->unregisterStack(stack));
}

int32 findIoStack(const std::shared_ptr<io::device::DeviceDescriptor>& key, std::shared_ptr<io::stack::IoStack>& out)
{
    // out is cleared first, so a failed lookup never leaves a stale stack behind.
    out.reset();
    std::shared_ptr<IIoStackService> service;
    const int32 code = currentIoService(service);
    return qvFailed(code) ? code : successAs2000(service->findStack(key, out));
}

int32 assembleIoStack(const std::shared_ptr<io::IIoAssembly>& assembly, std::shared_ptr<io::stack::IoStack>& out)
{
    out.reset();
    std::shared_ptr<IIoStackAssembling> service;
    const int32 code = getService(kIoService, nullptr, service);
    return qvFailed(code) ? code : successAs2000(service->assemble(assembly, out));
}

int32 reloadIoCertificates()
{
    std::shared_ptr<ICertificateReloader> service;
    const int32 code = getService(kIoService, nullptr, service);
    return qvFailed(code) ? code : successAs2000(service->reloadCertificates());
}

} // namespace comm::thread::service
