/*
 * Tests that recordStatistics forwards each record to the one recorder installed with
 * installStatisticsRecorder and answers eNotFound when none is installed. recordingRecorder copies
 * every call into gSent, so the test can check which calls got through and with which values.
 */
#include "comm/stats/StatisticsRecords.h"

#include <gtest/gtest.h>

#include <vector>

namespace statistics_records_test {
namespace {

struct Sent
{
    int32 format;
    int32 type;
    std::vector<int32> values;
};

// A global, because the recorder is a plain function pointer with no context of its own.
std::vector<Sent> gSent;

QvResult recordingRecorder(int32 format, int32 type, const int32* values, uint32 count)
{
    // Copies exactly `count` values, so a call made with a count of 2 records only the first two.
    gSent.push_back({format, type, std::vector<int32>(values, values + count)});
    return QvResult(QvError::eNoError);
}

TEST(StatisticsRecordsTest, RecordsReachTheInstalledReceiverOnly)
{
    const int32 values[] = {3, 4, 5};
    EXPECT_EQ(comm::stats::recordStatistics(1, 106, values, 3).getCode(), QvError::eNotFound);

    comm::stats::installStatisticsRecorder(&recordingRecorder);
    EXPECT_EQ(comm::stats::recordStatistics(1, 107, values, 2).getCode(), QvError::eNoError);
    // Installing nullptr removes the recorder, so the only call recorded is the one made while it
    // was installed.
    comm::stats::installStatisticsRecorder(nullptr);
    EXPECT_EQ(comm::stats::recordStatistics(1, 106, values, 3).getCode(), QvError::eNotFound);

    ASSERT_EQ(gSent.size(), 1u);
    EXPECT_EQ(gSent[0].format, 1);
    EXPECT_EQ(gSent[0].type, 107);
    EXPECT_EQ(gSent[0].values, (std::vector<int32>{3, 4}));
}

} // namespace
} // namespace statistics_records_test
