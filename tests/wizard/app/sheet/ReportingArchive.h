#pragma once
// An archive runner for tests: tells its listener the chosen outcome as soon
// as it runs, and counts its runs.

#include <atomic>
#include <memory>

#include "runtime/Shared/Threads/QvThread.h"
#include "wizard/app/IArchiveListener.h"

namespace wizardsheet {

class ReportingArchive final : public QvThread
{
public:
    ReportingArchive(std::weak_ptr<IArchiveListener> listener, bool succeeds, std::atomic<int>& runs)
        : QvThread(u"FakeArchive", kComNone), _listener(std::move(listener)), _succeeds(succeeds), _runs(runs)
    {
    }
    ~ReportingArchive() override { join(kInfinite, true, false); }

protected:
    QvResult run() override
    {
        ++_runs;
        if (const auto listener = _listener.lock()) listener->archiveDone(_succeeds);
        return QvResult(QvError::eNoError);
    }

private:
    const std::weak_ptr<IArchiveListener> _listener;
    const bool _succeeds;
    std::atomic<int>& _runs;
};

}  // namespace wizardsheet
