#pragma once
// A named thread of the application: a logical thread whose configuration and
// statistics nodes appear at its path (such as "/threads/conn") in both trees
// of its services while it runs. attach and detach run inside the services'
// scope, so they never overlap the thread's scheduler runs.

#include <memory>

#include "comm/config/IConfigNode.h"
#include "comm/schedule/thread/ILogicalThread.h"
#include "comm/stats/IStatsNode.h"

namespace comm::app::thread {

class ApplicationThread final : public schedule::thread::ILogicalThread
{
public:
    // An empty path: attach creates and detach removes nothing.
    ApplicationThread(std::shared_ptr<schedule::thread::ILogicalThread> logicalThread, const QvString& path);
    ApplicationThread(const ApplicationThread&) = delete;
    ApplicationThread& operator=(const ApplicationThread&) = delete;

    // 2021 without a logical thread; its start's failure; then attach inside the
    // services' scope (2007 when the scope cannot be entered).
    int32 start() override;
    // The logical thread's stop; once it is finished, detach.
    int32 stop() override;
    // The logical thread's join; once it is finished, detach.
    int32 join(int32 timeoutMs) override;
    bool isRunning() override;
    bool isFinished() override;

    const QvString& name() const override;
    // The attached services, else the logical thread's.
    std::shared_ptr<comm::thread::service::IThreadServices> services() override;
    std::shared_ptr<comm::thread::IThreadContext> boundContext() override;
    int32 bind(std::shared_ptr<comm::thread::IThreadContext> context) override;
    void notify() override;

    // With the thread's services installed on the calling thread: 2021 without a
    // logical thread or when attached already; 2002 when it has no services; the
    // first failure of creating the path in the installed services' trees.
    int32 attach();
    // Removes the path from both trees of the installed services; 2000.
    int32 detach();
    config::IConfigNode* configNode() const { return _configNode; }
    stats::IStatsNode* statsNode() const { return _statsNode; }
    const QvString& path() const { return _path; }

private:
    int32 _detachWhenFinished();

    std::shared_ptr<schedule::thread::ILogicalThread> _logicalThread;
    std::shared_ptr<comm::thread::service::IThreadServices> _services;
    const QvString _path;
    config::IConfigNode* _configNode = nullptr;
    stats::IStatsNode* _statsNode = nullptr;
    QvString _noName;
};

} // namespace comm::app::thread
