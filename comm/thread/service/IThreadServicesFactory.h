#pragma once
// Makes the services of a new platform thread.

#include <memory>

#include "comm/thread/service/IThreadServices.h"

namespace comm::thread::service {

class IThreadServicesFactory
{
public:
    virtual ~IThreadServicesFactory() = default;
    virtual int32 createServices(std::shared_ptr<IThreadServices>& out) = 0;
};

} // namespace comm::thread::service
