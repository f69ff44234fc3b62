#pragma once
// Records the statistics records the process sends while it lives (installs
// itself as the process's statistics receiver, removes itself after). One at a
// time; records sent from one thread.

#include <vector>

#include "comm/stats/StatisticsRecords.h"

namespace qvtest {

struct SentStatistics
{
    int32 format;
    int32 type;
    std::vector<int32> values;
};

class StatisticsRecording
{
public:
    StatisticsRecording()
    {
        sent().clear();
        comm::stats::installStatisticsRecorder(&record);
    }
    ~StatisticsRecording() { comm::stats::installStatisticsRecorder(nullptr); }
    StatisticsRecording(const StatisticsRecording&) = delete;
    StatisticsRecording& operator=(const StatisticsRecording&) = delete;

    const std::vector<SentStatistics>& records() const { return sent(); }

private:
    static std::vector<SentStatistics>& sent()
    {
        static std::vector<SentStatistics> records;
        return records;
    }
    static QvResult record(int32 format, int32 type, const int32* values, uint32 count)
    {
        sent().push_back({format, type, std::vector<int32>(values, values + count)});
        return QvResult(QvError::eNoError);
    }
};

} // namespace qvtest
