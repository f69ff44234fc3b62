#pragma once
// Where the platform's statistics records go (connection and fail-over
// statistics: a format, a record type and a list of 32-bit values). The
// application above the platform installs the receiver; without one a record
// answers eNotFound (2008), as an application without a statistics service does.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace comm::stats {

// Takes one record: its answer is the record's.
using StatisticsRecorder = QvResult (*)(int32 format, int32 type, const int32* values, uint32 count);

// Installs the receiver for the whole process; null removes it.
void installStatisticsRecorder(StatisticsRecorder recorder);

// Hands the record to the installed receiver; eNotFound (2008) without one.
QvResult recordStatistics(int32 format, int32 type, const int32* values, uint32 count);

} // namespace comm::stats
