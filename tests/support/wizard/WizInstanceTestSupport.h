#pragma once
// Helpers of the test library's tests: scheduler drivers on the test's clock, a
// listener that records what a test reports, and an installed instance with its
// report files in a temporary folder.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JScheduler/JSchedulerContainer.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/sockets/SchedulerTestSupport.h"
#include "tests/wizard/lib/Report/ReportTestFolder.h"
#include "wizard/lib/Impl/IWizTaskListener.h"
#include "wizard/lib/Impl/WizConnectionSpecView.h"
#include "wizard/lib/Impl/WizInstance.h"
#include "wizard/lib/Impl/WizSchedulerDrivers.h"

namespace wizimpltest {

// The name of the calling thread as the log shows it.
std::string currentThreadName();

// Scheduler drivers of a container of their own, whose loops run on the fake clock.
class FakeClockDrivers final : public IWizSchedulerDrivers
{
public:
    FakeClockDrivers();
    void acquire() override {}
    void release() override {}
    QvResult createScheduler(const QvChar* name, uint32 loopTimeoutMs, int32& id) override;
    QvResult destroyScheduler(int32 id) override;
    QvResult injectTask(int32 id, std::shared_ptr<sockets::jscheduler::ISchedulerTask> task, bool runAtStop) override;

    sockets::jscheduler::test::FakeSchedulerClock& clock() { return *_clock; }

private:
    std::shared_ptr<sockets::jscheduler::test::FakeSchedulerClock> _clock;
    std::shared_ptr<sockets::jscheduler::JSchedulerContainer> _container;
};

// What a test told its listener, with the thread of each call.
class RecordingListener final : public IWizCdaTaskListener
{
public:
    struct Finished
    {
        int32 code = 0;
        std::string message;
        std::string thread;
    };

    QvResult handleFinished(const QvResult& result) override;
    QvResult specFound(const std::shared_ptr<WizConnectionSpecView>& spec) override;

    // Waits up to the time for count ends; false when they did not come.
    bool waitForFinished(std::size_t count = 1, std::chrono::milliseconds timeout = std::chrono::seconds(60));
    std::vector<Finished> finished() const;
    std::vector<std::shared_ptr<WizConnectionSpecView>> specs() const;
    std::vector<std::string> specThreads() const;

    // Run inside handleFinished, before the end is recorded.
    std::function<void(const QvResult&)> onFinished;

private:
    mutable std::mutex _lock;
    std::condition_variable _changed;
    std::vector<Finished> _finished;
    std::vector<std::shared_ptr<WizConnectionSpecView>> _specs;
    std::vector<std::string> _specThreads;
};

// An installed instance (on the process-wide drivers unless given others) over a
// registry root of its own, with its report files opened in a temporary folder.
struct InstalledInstance
{
    explicit InstalledInstance(std::shared_ptr<IWizSchedulerDrivers> drivers = nullptr);
    ~InstalledInstance();

    // Writes the final report and answers the file's text.
    std::string finalFile(const std::string& name);

    qvtest::TemporaryRegistryRoot registry;
    wizreporttest::ReportFolder folder;
    std::shared_ptr<WizInstance> instance;
    std::shared_ptr<WizReport> report;
    QvResult installed;
};

// Whether the text holds the parts in this order.
bool containsInOrder(const std::string& text, const std::vector<std::string>& parts);
std::size_t countOf(const std::string& text, const std::string& part);

} // namespace wizimpltest
