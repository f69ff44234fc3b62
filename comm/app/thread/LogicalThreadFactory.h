#pragma once
// Makes logical threads: over given services, or over new services from the
// services factory. The threads take the process-wide scheduling provider.

#include <memory>

#include "comm/schedule/thread/ILogicalThread.h"
#include "comm/thread/service/IThreadServicesFactory.h"

namespace comm::app::thread {

class LogicalThreadFactory : public schedule::thread::ILogicalThreadFactory
{
public:
    explicit LogicalThreadFactory(std::shared_ptr<comm::thread::service::IThreadServicesFactory> servicesFactory = nullptr)
        : _servicesFactory(std::move(servicesFactory))
    {
    }

    // 2002 without services; 2004.
    virtual int32 createThread(const QvString& name, std::shared_ptr<comm::thread::service::IThreadServices> services,
                               std::shared_ptr<schedule::thread::ILogicalThread>& out);
    // 2021 without a services factory; its failure; then the form above.
    int32 createThread(const QvString& name, std::shared_ptr<schedule::thread::ILogicalThread>& out) override;

private:
    std::shared_ptr<comm::thread::service::IThreadServicesFactory> _servicesFactory;
};

} // namespace comm::app::thread
