#include "comm/app/service/ApplicationServices.h"

namespace comm::app::service {

namespace {

bool isServiceIndex(int32 index)
{
    return index >= 0 && index < ApplicationServices::kServiceCount;
}

} // namespace

ApplicationServices::ApplicationServices(std::shared_ptr<time::ITimeProvider> timeProvider)
    : _lock(std::make_shared<comm::thread::Lockable<QvMutex>>(u"ApplicationServices::Lock")),
      _timeProvider(std::move(timeProvider))
{
}

int32 ApplicationServices::getService(int32 index, std::shared_ptr<comm::thread::service::IThreadService>& out) const
{
    out.reset();
    if (!isServiceIndex(index))
        return 2016;
    out = _services[static_cast<std::size_t>(index)];
    return 2000;
}

int32 ApplicationServices::setService(int32 index, std::shared_ptr<comm::thread::service::IThreadService> service)
{
    if (!isServiceIndex(index))
        return 2016;
    _services[static_cast<std::size_t>(index)] = std::move(service);
    return 2000;
}

} // namespace comm::app::service
