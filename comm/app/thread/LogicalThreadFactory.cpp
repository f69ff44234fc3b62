/*
 * Makes a LogicalThread over a services object that is either given or made by the services
 * factory; the factory form ends in a virtual call to the form with services.
 */
#include "comm/app/thread/LogicalThreadFactory.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/schedule/thread/LogicalThread.h"

namespace comm::app::thread {

int32 LogicalThreadFactory::createThread(const QvString& name,
                                         std::shared_ptr<comm::thread::service::IThreadServices> services,
                                         std::shared_ptr<schedule::thread::ILogicalThread>& out)
{
    if (!services)
        return 2002;
    // out is assigned whether or not the allocation succeeded, so on 2004 it holds null.
    out = collect::makeSharedNoThrow<schedule::thread::LogicalThread>(name, std::move(services));
    return out ? 2000 : 2004;
}

int32 LogicalThreadFactory::createThread(const QvString& name, std::shared_ptr<schedule::thread::ILogicalThread>& out)
{
    if (!_servicesFactory)
        return 2021;
    std::shared_ptr<comm::thread::service::IThreadServices> services;
    const int32 made = _servicesFactory->createServices(services);
    // A failure of the services factory returns before out is touched.
    if (made > 2000)
        return made;
    return createThread(name, std::move(services), out);
}

} // namespace comm::app::thread
