#include "comm/app/service/IoServiceAssembly.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/io/async/EPAsyncIoFactory.h"
#include "comm/io/jinet/JInetIoService.h"
#include "comm/io/schedule/NotifiedDevicePolicy.h"
#include "comm/io/service/IoService.h"
#include "comm/io/socket/JInetDevicePolicy.h"
#include "comm/io/socket/JInetIdleWait.h"
#include "sockets/JScheduler/JScheduler.h"

namespace comm::app::service {

namespace {

enum IoKind : int32 { kDefaultIo = 0, kAsyncIo = 1, kUnixIo = 2, kJInetIo = 3 };

int32 installService(ApplicationServices& services, const std::shared_ptr<io::service::IoService>& service)
{
    if (!service)
        return QvError::eNoMemory;
    // The io service is a thread service through each of its faces; it is filed by its io stack face.
    const std::shared_ptr<comm::thread::service::IIoStackService> stackService = service;
    return services.setService(comm::thread::service::kIoService, stackService);
}

// The io service and both parts share one socket scheduler of the thread's own;
// the service makes its sockets in the socket-library instance of the selector.
int32 installSocketLibraryIo(ApplicationServices& services, const ApplicationServicesConfig& config,
                             const ApplicationServicesStats& stats, int64 servicesSelector, IoParts& out)
{
    const auto scheduler = collect::makeSharedNoThrow<sockets::jscheduler::JScheduler>();
    const auto adapter = scheduler ? collect::makeSharedNoThrow<io::socket::JSchedulerAdapter>(scheduler) : nullptr;
    if (!adapter)
        return QvError::eNoMemory;
    const int32 installed = installService(services, collect::makeSharedNoThrow<io::jinet::JInetIoService>(
                                                         config.io, stats.io, adapter, static_cast<int32>(servicesSelector)));
    if (installed > QvError::eNoError)
        return installed;
    const auto read = collect::makeSharedNoThrow<io::socket::JInetReadPolicy>(adapter);
    out.read = read;
    out.write = collect::makeSharedNoThrow<io::socket::JInetWritePolicy>(adapter);
    // The thread sleeps on the sockets, so that arriving bytes end the sleep.
    out.idleWait = collect::makeSharedNoThrow<io::socket::JInetIdleWait>(adapter, scheduler, read);
    return out.read && out.write && out.idleWait ? QvError::eNoError : QvError::eNoMemory;
}

// Devices of the asynchronous kind report their own readiness; the service
// assembles them through the asynchronous io factory.
int32 installAsyncIo(ApplicationServices& services, const ApplicationServicesConfig& config,
                     const ApplicationServicesStats& stats, IoParts& out)
{
    const auto factory = collect::makeSharedNoThrow<io::async::EPAsyncIoFactory>(config.io, stats.io);
    const auto service = collect::makeSharedNoThrow<io::service::IoService>();
    if (!factory || !service)
        return QvError::eNoMemory;
    int32 code = factory->createAssembler();
    if (code <= QvError::eNoError)
        code = service->setFactory(factory);
    if (code <= QvError::eNoError)
        code = installService(services, service);
    if (code > QvError::eNoError)
        return code;
    out.read = collect::makeSharedNoThrow<io::schedule::NotifiedDevicePolicy>();
    out.write = collect::makeSharedNoThrow<io::schedule::NotifiedDevicePolicy>();
    return out.read && out.write ? QvError::eNoError : QvError::eNoMemory;
}

} // namespace

int32 installIoService(ApplicationServices& services, const ApplicationServicesConfig& config,
                       const ApplicationServicesStats& stats, int64 servicesSelector, IoParts& out)
{
    if (!config.io.network)
        return QvError::ePreconditionFailed;
    switch (config.io.network->system) {
    case kDefaultIo:
    case kJInetIo:
        return installSocketLibraryIo(services, config, stats, servicesSelector, out);
    case kAsyncIo:
        return installAsyncIo(services, config, stats, out);
    default:
        return QvError::eNotImplemented;
    }
}

} // namespace comm::app::service
