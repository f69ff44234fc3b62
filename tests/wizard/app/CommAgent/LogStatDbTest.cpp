/*
 * Tests that logStatDb hands a statistics record to the statistics service registered with the
 * services manager, and to no other place. With no service registered the call reports eNotFound.
 * Once a recording service is registered, a call made through the comm::stats recorder seam
 * reaches it as exactly one container with Format, Type and one ValueN member per value, plus the
 * argument 0.
 */
#include "wizard/app/CommAgent/LogStatDb.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "comm/stats/StatisticsRecords.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "tests/support/WideText.h"
#include "wizard/app/CommAgent/CPluginApplication.h"
#include "wizard/app/CommAgent/CServicesManagerPlugin.h"
#include "wizard/app/CommAgent/IStatisticsService.h"
#include "wizard/app/CommAgent/PluginLookup.h"

namespace log_stat_db_test {
namespace {

// Fake statistics service that keeps every record and argument it is given, in call order, and
// answers eYes to each.
class RecordingStatisticsService final : public IStatisticsService
{
public:
    QvResult record(const QvContainer& record, int32 argument) override
    {
        // The record arrives by const reference, so it is copied into a new element to let the
        // test read it after the call returns.
        _records.emplace_back();
        _records.back().copyFrom(record);
        arguments.push_back(argument);
        return QvResult(QvStatus::eYes);
    }

    std::vector<QvContainer> _records;
    std::vector<int32> arguments;
};

// A missing member fails the expectation, naming the member, and yields -1, so the caller's value
// comparison fails as well.
int32 member(const QvContainer& record, const QvChar* name)
{
    int32 value = -1;
    EXPECT_TRUE(record.getInt32(name, value).succeeded()) << qvtest::utf8(name);
    return value;
}

TEST(LogStatDbTest, RecordsGoToTheRegisteredStatisticsServiceOnly)
{
    CPluginApplication application({.commandLine = u"w.exe", .createLogFileCreator = false});
    application.addFactory(CServicesManagerPlugin::makeFactory());
    application.startPlugins();
    const int32 values[] = {17, -4};
    // No statistics service is registered yet, so the record has nowhere to go and eNotFound comes
    // back.
    EXPECT_EQ(logStatDb(1, 121, values, 2).getCode(), QvError::eNotFound);

    std::shared_ptr<IServicesManager> manager;
    ASSERT_TRUE(getServicesManager(manager).succeeded());
    const auto service = std::make_shared<RecordingStatisticsService>();
    ASSERT_TRUE(addService<IStatisticsService>(*manager, service).succeeded());
    // Through the platform's seam, as the communication platform sends them.
    comm::stats::installStatisticsRecorder(&logStatDb);
    EXPECT_EQ(comm::stats::recordStatistics(1, 121, values, 2).getCode(), QvStatus::eYes);
    // Clears the seam so that no later code in the process reaches logStatDb through it.
    comm::stats::installStatisticsRecorder(nullptr);

    ASSERT_EQ(service->_records.size(), 1u);
    const QvContainer& record = service->_records.front();
    EXPECT_EQ(member(record, u"Format"), 1);
    EXPECT_EQ(member(record, u"Type"), 121);
    EXPECT_EQ(member(record, u"Value1"), 17);
    EXPECT_EQ(member(record, u"Value2"), -4);
    // The count of 2 limits the members to Value1 and Value2.
    EXPECT_EQ(record.hasMember(u"Value3"), QvStatus::eNo);
    EXPECT_EQ(service->arguments, std::vector<int32>{0});
    application.stopPlugins();
}

} // namespace
} // namespace log_stat_db_test
