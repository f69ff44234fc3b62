/*
 * Runs the wrapped job on the pool thread with the adapter's own result and thread, then calls
 * afterRun if one was given.
 */
#include "sockets/JScheduler/QvTaskAdapter.h"

namespace sockets::jscheduler {

QvTaskAdapter::QvTaskAdapter(std::shared_ptr<QvTask> job, std::function<void()> afterRun)
    : QvTask(u"QvTaskAdapter", 0), _job(std::move(job)), _afterRun(std::move(afterRun))
{
}

void QvTaskAdapter::run(QvResult& result, QvThread& thread)
{
    _job->run(result, thread);
    if (_afterRun) _afterRun();
}

} // namespace sockets::jscheduler
