#pragma once
// The UDP test runner: a "UDP connect" stage and a "UDP" ping stage on one
// stage director (ITestUdpRunner.h). Used on the scheduler thread of its run.

#include <memory>

#include "sockets/JInet/Sniff/ITestUdpRunner.h"
#include "sockets/JScheduler/Stages/IStageDirectorListener.h"
#include "sockets/JScheduler/Stages/JStageDirector.h"

namespace sockets::jinet {

class JInetConfig;
class JSocketConnectManager;

class JTestUdpRunner final : public ITestUdpRunner, public jscheduler::IStageDirectorListener
{
public:
    explicit JTestUdpRunner(std::shared_ptr<JInetConfig> config);
    ~JTestUdpRunner() override;
    JTestUdpRunner(const JTestUdpRunner&) = delete;
    JTestUdpRunner& operator=(const JTestUdpRunner&) = delete;

    void run(QvResult& result, jscheduler::IScheduler& scheduler, uint32 budgetMs, const QvString& address,
             const QvString& hostName, const std::vector<uint16>& ports, int32 addressMode,
             std::shared_ptr<jscheduler::IStageDirectorListener> listener) override;
    void cancel() override;

    void onSuccess() override;
    void onFailed(const QvResult& result) override;
    void onCancelled() override {}
    void onTimeout() override;

private:
    const std::shared_ptr<JInetConfig> _config;
    std::shared_ptr<jscheduler::IStageDirectorListener> _listener;
    std::shared_ptr<JSocketConnectManager> _connectManager;
    jscheduler::JStageDirector _director;
};

} // namespace sockets::jinet
