/*
 * Tests ApplicationServices as an indexed table of thread services and the
 * ApplicationServicesFactory that fills it. Installing a service starts it, and close stops all
 * services from the highest index down. The factory checks cover several choices. The session kind
 * decides whether the given config and stats handles are used. Scheduler settings decide the lock,
 * time provider and schedule list, and the network system number decides the io assembly. Further
 * checks cover when async io starts crypto and what scheduling needs. Helpers build handles, fetch
 * a typed service from a slot and name the task scheduler's schedules by exact type.
 */
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <vector>

#include "comm/app/service/ApplicationServicesFactory.h"
#include "comm/io/async/EPAsyncIoFactory.h"
#include "comm/io/schedule/IoSchedule.h"
#include "comm/io/schedule/NotifiedDevicePolicy.h"
#include "comm/io/service/IoService.h"
#include "comm/io/socket/JInetDevicePolicy.h"
#include "comm/queues/QueuesService.h"
#include "comm/schedule/IdleSchedule.h"
#include "comm/schedule/queues/DispatchSchedules.h"
#include "comm/schedule/task/TimedSchedule.h"
#include "comm/thread/EmptyLock.h"
#include "comm/thread/Lockable.h"
#include "comm/thread/service/NodeHolderService.h"
#include "tests/support/comm/ScriptedDevicePolicy.h"

namespace application_services_test {

using comm::app::service::ApplicationServices;
using comm::app::service::ApplicationServicesConfig;
using comm::app::service::ApplicationServicesFactory;
using comm::app::service::ApplicationServicesStats;
using comm::app::service::IoParts;
namespace thread_service = comm::thread::service;

// A service that records its starts and stops (by its number) in a shared log.
class RecordingService final : public thread_service::IThreadService, public comm::thread::IStartable
{
public:
    // start logs the service number and stop logs its negative, each returning the result given
    // here, so tests can make either step fail and read the call order from the shared log.
    RecordingService(int32 number, std::shared_ptr<std::vector<int32>> log, int32 startResult = 2000,
                     int32 stopResult = 2000)
        : _number(number), _log(std::move(log)), _startResult(startResult), _stopResult(stopResult)
    {
    }
    int32 start() override
    {
        _log->push_back(_number);
        return _startResult;
    }
    int32 stop() override
    {
        _log->push_back(-_number);
        return _stopResult;
    }

private:
    int32 _number;
    std::shared_ptr<std::vector<int32>> _log;
    int32 _startResult;
    int32 _stopResult;
};

struct Handles
{
    // Both trees are built in the constructor with owner key 1, because buildConfig fails without
    // an owner key.
    std::shared_ptr<ApplicationServicesConfig> config = std::make_shared<ApplicationServicesConfig>();
    std::shared_ptr<ApplicationServicesStats> stats = std::make_shared<ApplicationServicesStats>();

    Handles()
    {
        config->ownerKey = 1;
        EXPECT_EQ(ApplicationServicesFactory::buildConfig(*config).getCode(), 2000);
        EXPECT_EQ(ApplicationServicesFactory::buildStats(*stats).getCode(), 2000);
    }
    comm::schedule::SchedulerConfig& scheduler() { return *config->scheduling.scheduler; }
};

// getService fills the pointer when the slot holds a service; the cast yields null when the slot
// is empty or holds another type, so callers test the result for truth.
template <typename ServiceT>
std::shared_ptr<ServiceT> serviceAt(const ApplicationServices& services, int32 index)
{
    std::shared_ptr<thread_service::IThreadService> service;
    services.getService(index, service);
    return std::dynamic_pointer_cast<ServiceT>(service);
}

// The task scheduler's schedules in the order they run, by type.
std::vector<std::string> scheduleKinds(const ApplicationServices& services)
{
    std::vector<std::string> kinds;
    // Slot 4 holds the scheduling service in assembled tables; without it an empty list is
    // returned.
    const auto scheduling = serviceAt<comm::schedule::service::SchedulingService>(services, 4);
    if (!scheduling)
        return kinds;
    for (const auto& schedule : scheduling->taskScheduler()->schedules()) {
        const auto& each = *schedule;
        // typeid compares exact dynamic types, so a subclass of one of these schedules is reported
        // as "other".
        if (typeid(each) == typeid(comm::io::schedule::IoSchedule)) kinds.push_back("io");
        else if (typeid(each) == typeid(comm::schedule::IdleSchedule)) kinds.push_back("idle");
        else if (typeid(each) == typeid(comm::schedule::queues::PullDispatchSchedule)) kinds.push_back("pull");
        else if (typeid(each) == typeid(comm::schedule::queues::PushDispatchSchedule)) kinds.push_back("push");
        else if (typeid(each) == typeid(comm::schedule::task::TimedSchedule)) kinds.push_back("timed");
        else kinds.push_back("other");
    }
    return kinds;
}

TEST(ApplicationServicesTableTest, TableOperationsStartAndStopTheirServices)
{
    const auto log = std::make_shared<std::vector<int32>>();
    ApplicationServices services(std::make_shared<comm::thread::EmptyLock>());
    std::shared_ptr<thread_service::IThreadService> found;

    // Indexes 9 and -1 lie outside the table and give 2016, an empty slot gives 2007, and
    // installing a null service gives 2002.
    EXPECT_EQ(services.getService(9, found), 2016);
    EXPECT_EQ(services.getService(-1, found), 2016);
    EXPECT_EQ(services.getService(2, found), 2007) << "an empty entry";
    EXPECT_FALSE(services.hasService(2));
    EXPECT_FALSE(services.hasService(9));
    EXPECT_EQ(services.setService(9, std::make_shared<RecordingService>(9, log)), 2016);
    EXPECT_EQ(services.setService(2, nullptr), 2002);

    // Each install starts its service at once, which is why the log below follows this install
    // order rather than index order.
    for (const int32 index : {0, 1, 3, 5, 4}) {
        ASSERT_EQ(services.setService(index, std::make_shared<RecordingService>(index + 10, log)), 2000);
    }
    EXPECT_EQ(*log, (std::vector<int32>{10, 11, 13, 15, 14})) << "installing starts a service";
    // An occupied slot refuses a new service with 2009 and keeps the one already installed.
    EXPECT_EQ(services.setService(3, std::make_shared<RecordingService>(99, log)), 2009);
    EXPECT_EQ(services.getService(3, found), 2000);
    EXPECT_TRUE(found);
    // When start fails, setService returns start's own code and the slot stays empty.
    EXPECT_EQ(services.setService(6, std::make_shared<RecordingService>(16, log, 2010)), 2010);
    EXPECT_FALSE(services.hasService(6)) << "a service that does not start is not kept";

    log->clear();
    // Removing from an empty slot gives 2008. The log is cleared again after reinstalling slot 3,
    // so only the stops made by close are checked below.
    EXPECT_EQ(services.removeService(6), 2008);
    EXPECT_EQ(services.removeService(9), 2016);
    EXPECT_EQ(services.removeService(3), 2000);
    EXPECT_FALSE(services.hasService(3));
    ASSERT_EQ(services.setService(3, std::make_shared<RecordingService>(13, log, 2000, 2031)), 2000);
    log->clear();

    // close stops slots 5, 4, 3, 1, 0 in that order, logging -15, -14, -13, -11, -10. Slot 3's
    // stop returns 2031, yet the later slots are still stopped, and close reports that first
    // failure.
    EXPECT_EQ(services.close(), 2031) << "the first failing stop";
    EXPECT_EQ(*log, (std::vector<int32>{-15, -14, -13, -11, -10})) << "stopped by descending index";
    // After close the table refuses installs with 2035, while a second close and clear both return
    // 2000.
    EXPECT_EQ(services.setService(2, std::make_shared<RecordingService>(12, log)), 2035);
    EXPECT_EQ(services.close(), 2000);
    EXPECT_EQ(services.clear(), 2000);
}

TEST(ApplicationServicesTableTest, LockableSideForwardsToTheLock)
{
    // A table built without a lock answers lock and unlock with 2007. Starting a table with a lock
    // but no config or stats handles gives 2022.
    ApplicationServices withoutLock;
    EXPECT_EQ(withoutLock.lock(), 2007);
    EXPECT_EQ(withoutLock.unlock(), 2007);
    ApplicationServices empty(std::make_shared<comm::thread::EmptyLock>());
    EXPECT_EQ(empty.lock(), 2000);
    EXPECT_EQ(empty.unlock(), 2000);
    EXPECT_EQ(empty.start(), 2022) << "no handles";
}

TEST(ApplicationServicesFactoryTest, CreateBuildsStandAloneTreesThatStopDestroys)
{
    Handles given;
    std::shared_ptr<ApplicationServices> services;
    // Session kind 0: the given handles are not used.
    ASSERT_EQ(ApplicationServicesFactory(given.config, given.stats, 0, 0).create(services), 2000);
    const std::shared_ptr<ApplicationServicesConfig> config = services->config();
    const std::shared_ptr<ApplicationServicesStats> stats = services->stats();
    EXPECT_NE(config, given.config);
    ASSERT_TRUE(config && config->tree());
    ASSERT_TRUE(stats && stats->tree());
    QvString configName = u"unset";
    QvString statsName = u"unset";
    config->tree()->getName(configName);
    stats->tree()->getName(statsName);
    EXPECT_EQ(configName, u"");
    EXPECT_EQ(statsName, u"");
    const auto configService = serviceAt<thread_service::ConfigHolderService>(*services, 0);
    ASSERT_TRUE(configService);
    EXPECT_NE(configService->find(u"scheduling/scheduler"), nullptr);
    // An assembled table fills slots 0, 1, 3, 4 and 5 and leaves slot 2 empty.
    for (const int32 index : {0, 1, 3, 4, 5}) EXPECT_TRUE(services->hasService(index)) << index;
    EXPECT_EQ(scheduleKinds(*services), (std::vector<std::string>{"io", "pull", "timed", "push"}));
    // With default settings the lock is a Lockable over QvMutex and no time provider is installed.
    EXPECT_TRUE(std::dynamic_pointer_cast<comm::thread::Lockable<QvMutex>>(services->lockable()));
    EXPECT_FALSE(services->timeProvider());

    // Stopping the services destroys both trees and empties every slot; the local config and stats
    // pointers keep the holders alive so this can be observed.
    EXPECT_EQ(services->stop(), 2000);
    EXPECT_EQ(config->tree(), nullptr);
    EXPECT_EQ(stats->tree(), nullptr);
    for (const int32 index : {0, 1, 3, 4, 5}) EXPECT_FALSE(services->hasService(index)) << index;
}

TEST(ApplicationServicesFactoryTest, SchedulerSettingsChooseLockTimeAndSchedules)
{
    struct Case
    {
        const char* name;
        uint8 locked;
        uint8 localTime;
        uint8 boundIo;
        uint8 internalIdle;
        std::vector<std::string> schedules;
    };
    // locked 0 selects an EmptyLock, localTime installs a time provider, and boundIo adds the io
    // schedule and the slot 5 io service. internalIdle adds an idle schedule only when boundIo is
    // off.
    const Case cases[] = {
        {"defaults", 1, 0, 1, 0, {"io", "pull", "timed", "push"}},
        {"no io", 1, 0, 0, 0, {"pull", "timed", "push"}},
        {"idle in place of io", 0, 1, 0, 1, {"idle", "pull", "timed", "push"}},
        {"io wins over idle", 0, 0, 1, 1, {"io", "pull", "timed", "push"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        Handles handles;
        handles.scheduler().locked = each.locked;
        handles.scheduler().localTime = each.localTime;
        handles.scheduler().boundIo = each.boundIo;
        handles.scheduler().internalIdle = each.internalIdle;
        std::shared_ptr<ApplicationServices> services;
        ASSERT_EQ(ApplicationServicesFactory().createWith(handles.config, handles.stats, services), 2000);
        EXPECT_EQ(scheduleKinds(*services), each.schedules);
        EXPECT_EQ(services->hasService(5), each.boundIo != 0);
        EXPECT_EQ(static_cast<bool>(std::dynamic_pointer_cast<comm::thread::EmptyLock>(services->lockable())),
                  each.locked == 0);
        EXPECT_EQ(services->lock(), 2000);
        EXPECT_EQ(services->unlock(), 2000);
        EXPECT_EQ(static_cast<bool>(services->timeProvider()), each.localTime != 0);
        const auto scheduling = serviceAt<comm::schedule::service::SchedulingService>(*services, 4);
        ASSERT_TRUE(scheduling);
        // Schedule 2 is present exactly when boundIo is set, and schedule 1 in every case.
        EXPECT_EQ(scheduling->taskScheduler()->hasSchedule(2), each.boundIo != 0);
        EXPECT_TRUE(scheduling->taskScheduler()->hasSchedule(1));
    }
}

TEST(ApplicationServicesFactoryTest, IoKindsChooseTheIoAssembly)
{
    struct Case
    {
        int32 kind;
        int32 result;
        bool socketLibrary;
    };
    // Kinds 0 and 3 use the JInet read and write policies, kind 1 uses NotifiedDevicePolicy, and
    // kinds 2 and 4 fail with 2018 and leave slot 5 empty.
    for (const Case& each : {Case{0, 2000, true}, Case{3, 2000, true}, Case{1, 2000, false}, Case{2, 2018, false},
                             Case{4, 2018, false}}) {
        SCOPED_TRACE(each.kind);
        Handles handles;
        handles.config->io.network->system = each.kind;
        const auto services = std::make_shared<ApplicationServices>(std::make_shared<comm::thread::EmptyLock>());
        IoParts parts;
        ASSERT_EQ(ApplicationServicesFactory().buildIo(services, *handles.config, *handles.stats, parts), each.result);
        EXPECT_EQ(services->hasService(5), each.result == 2000);
        if (each.result != 2000)
            continue;
        EXPECT_TRUE(serviceAt<comm::io::service::IoService>(*services, 5));
        EXPECT_EQ(static_cast<bool>(std::dynamic_pointer_cast<comm::io::socket::JInetReadPolicy>(parts.read)),
                  each.socketLibrary);
        EXPECT_EQ(static_cast<bool>(std::dynamic_pointer_cast<comm::io::socket::JInetWritePolicy>(parts.write)),
                  each.socketLibrary);
        EXPECT_EQ(static_cast<bool>(std::dynamic_pointer_cast<comm::io::schedule::NotifiedDevicePolicy>(parts.read)),
                  !each.socketLibrary);
    }
    Handles handles;
    handles.config->io.network->system = 2;
    std::shared_ptr<ApplicationServices> services;
    // When assembly fails, createWith returns the failure code and leaves the output pointer null.
    EXPECT_EQ(ApplicationServicesFactory().createWith(handles.config, handles.stats, services), 2018);
    EXPECT_FALSE(services) << "a failed assembly hands out nothing";
}

TEST(ApplicationServicesFactoryTest, AsyncIoStartsCryptoOnlyWhenNotIntegrated)
{
    struct Case
    {
        uint8 enabled;
        uint8 integrated;
        bool crypto;
    };
    // A crypto builder appears only when crypto is enabled and not integrated; in every case
    // buildIo still returns 2000.
    for (const Case& each : {Case{1, 1, false}, Case{0, 0, false}, Case{1, 0, true}}) {
        SCOPED_TRACE(testing::Message() << "enabled " << int(each.enabled) << ", integrated " << int(each.integrated));
        Handles handles;
        handles.config->io.network->system = 1;
        handles.config->io.crypto->enabled = each.enabled;
        handles.config->io.crypto->integrated = each.integrated;
        comm::io::async::EPAsyncIoFactory factory(handles.config->io, handles.stats->io);
        ASSERT_EQ(factory.createAssembler(), 2000);
        EXPECT_TRUE(factory.assembler());
        EXPECT_EQ(static_cast<bool>(factory.cryptoBuilder()), each.crypto);
        // A factory builds one assembler; a second request gives 2021.
        EXPECT_EQ(factory.createAssembler(), 2021) << "one assembler";

        const auto services = std::make_shared<ApplicationServices>(std::make_shared<comm::thread::EmptyLock>());
        IoParts parts;
        EXPECT_EQ(ApplicationServicesFactory().buildIo(services, *handles.config, *handles.stats, parts), 2000);
    }
    Handles jinet;
    comm::io::async::EPAsyncIoFactory refusing(jinet.config->io, jinet.stats->io);
    // The default network system (kind 3, per the message) is refused by the async factory with
    // 2022.
    EXPECT_EQ(refusing.createAssembler(), 2022) << "io kind 3";
}

TEST(ApplicationServicesFactoryTest, SchedulingNeedsBothIoPartsAndQueuesForDispatch)
{
    Handles handles;
    std::shared_ptr<comm::schedule::service::SchedulingService> scheduling;
    const auto policy = std::make_shared<qvtest::ScriptedDevicePolicy>();
    // Missing either the read or the write part gives 2021 and leaves the output pointer null.
    EXPECT_EQ(makeSchedulingService(*handles.config, *handles.stats, IoParts{policy, nullptr}, nullptr, scheduling),
              2021);
    EXPECT_EQ(makeSchedulingService(*handles.config, *handles.stats, IoParts{nullptr, policy}, nullptr, scheduling),
              2021);
    EXPECT_FALSE(scheduling);

    ASSERT_EQ(makeSchedulingService(*handles.config, *handles.stats, IoParts{policy, policy}, nullptr, scheduling),
              2000);
    const auto& schedules = scheduling->taskScheduler()->schedules();
    // With no queues service only the io and timed schedules are added, in that order.
    ASSERT_EQ(schedules.size(), 2u) << "no queues service: io and timed only";
    EXPECT_TRUE(std::dynamic_pointer_cast<comm::io::schedule::IoSchedule>(schedules[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<comm::schedule::task::TimedSchedule>(schedules[1]));

    ApplicationServicesStats incomplete;
    // Stats handles that were never built are refused with 2022.
    EXPECT_EQ(makeSchedulingService(*handles.config, incomplete, IoParts{}, nullptr, scheduling), 2022);
}

TEST(ApplicationServicesFactoryTest, IncompleteHandlesAreRefused)
{
    Handles handles;
    auto unbuilt = std::make_shared<ApplicationServicesStats>();
    std::shared_ptr<ApplicationServices> services;
    // An unbuilt stats tree or a null config is refused with 2022 by both createWith and
    // createServices, and no services are handed out.
    EXPECT_EQ(ApplicationServicesFactory().createWith(handles.config, unbuilt, services), 2022);
    EXPECT_EQ(ApplicationServicesFactory().createWith(nullptr, handles.stats, services), 2022);
    EXPECT_EQ(ApplicationServicesFactory::createServices(handles.config, unbuilt, services), 2022);
    EXPECT_FALSE(services);
}

TEST(ApplicationServicesFactoryTest, CreateTakesTheGivenHandlesOnlyWithASessionKind)
{
    Handles given;
    std::shared_ptr<ApplicationServices> services;
    // A nonzero session kind makes the factory use the given handles instead of building its own.
    ASSERT_EQ(ApplicationServicesFactory(given.config, given.stats, 0, 1).create(services), 2000);
    EXPECT_EQ(services->config(), given.config);
    EXPECT_EQ(services->stats(), given.stats);

    Handles pooled;
    // createServices never installs the slot 5 io service or an io schedule.
    ASSERT_EQ(ApplicationServicesFactory::createServices(pooled.config, pooled.stats, services), 2000);
    EXPECT_FALSE(services->hasService(5)) << "no io service whatever boundIo says";
    EXPECT_EQ(scheduleKinds(*services), (std::vector<std::string>{"pull", "timed", "push"}));
}

} // namespace application_services_test
