#include "sockets/JScheduler/QvTaskAdapter.h"

namespace sockets::jscheduler {

QvTaskAdapter::QvTaskAdapter(std::shared_ptr<QvTask> job)
    : QvTask(u"QvTaskAdapter", 0), _job(std::move(job))
{
}

void QvTaskAdapter::run(QvResult& result, QvThread& thread)
{
    _job->run(result, thread);
}

} // namespace sockets::jscheduler
