#include "comm/rpcapi/adaptor/DeliveryWorkers.h"

#include <new>

#include "runtime/Shared/Strings/QvString.h"

namespace comm::rpc {

namespace {

constexpr int32 kStreamNameLimit = 50;

} // namespace

void endWorker(std::unique_ptr<QvWorkerThread>& worker)
{
    worker->stop();
    worker->join(QvSync::kInfinite, false, false);
    worker.reset();
}

DeliveryWorkers::~DeliveryWorkers() { clear(); }

int32 DeliveryWorkers::open(int32 stream, std::unique_ptr<QvWorkerThread>& out)
{
    QvString name;
    name.formatLimited(kStreamNameLimit, u"DeliveryStream(%d)", stream);
    {
        std::lock_guard<std::mutex> held(_lock);
        if (!_kept.empty()) {
            out = std::move(_kept.back());
            _kept.pop_back();
        }
    }
    if (out) {
        // Each task's run names the thread after it (QvTask::execute).
        out->setName(name);
        return QvError::eNoError;
    }
    try {
        out = std::make_unique<QvWorkerThread>(name.getText(), QvThread::kComMultithreaded);
    } catch (const std::bad_alloc&) {
        return QvError::eNoMemory;
    }
    int32 code = QvError::eNoError;
    if (out->isValid().getCode() != QvStatus::eYes)
        code = QvError::eVerifyFailed;
    else
        code = out->start().getCode();
    if (qvFailed(code)) out.reset();
    return code;
}

void DeliveryWorkers::retire(std::unique_ptr<QvWorkerThread> worker)
{
    if (!worker) return;
    // The flush's marker runs after the stream's last task: the stream has
    // ended as surely as a join would have it. A worker that ended meanwhile
    // (a task's disposition) answers a failure and is joined.
    if (worker->flush(QvSync::kInfinite, true).getCode() == QvError::eNoError) {
        std::lock_guard<std::mutex> held(_lock);
        if (_kept.size() < kKeptWorkers) {
            _kept.push_back(std::move(worker));
            return;
        }
    }
    endWorker(worker);
}

void DeliveryWorkers::clear()
{
    std::vector<std::unique_ptr<QvWorkerThread>> ending;
    {
        std::lock_guard<std::mutex> held(_lock);
        ending.swap(_kept);
    }
    for (auto& worker : ending) endWorker(worker);
}

std::size_t DeliveryWorkers::keptCount()
{
    std::lock_guard<std::mutex> held(_lock);
    return _kept.size();
}

} // namespace comm::rpc
