#pragma once
// A fail-over registry installed for one test, with a clock and a random
// source the test sets, a fake connection factory, and a recording receiver
// of the statistics records.

#include <memory>
#include <mutex>
#include <vector>

#include "comm/io/ffo/CFFOMain.h"
#include "comm/stats/StatisticsRecords.h"

namespace comm::io::ffo::test_support {

// A connection factory the fake reconnect worker would connect with.
class FakeConnectionFactory final : public sockets::jinet::ISocketProvider
{
public:
    explicit FakeConnectionFactory(QvString address) : address(std::move(address)) {}
    const QvString address;
};

class FakeConnection final : public IFFOConnection
{
public:
    void close() override { ++closed; }
    int closed = 0;
};

struct RecordedStatistics
{
    int32 format;
    int32 type;
    std::vector<int32> values;
};

// Takes the statistics records while it lives.
class StatisticsRecording
{
public:
    StatisticsRecording();
    ~StatisticsRecording();
    std::vector<RecordedStatistics> records() const;
    std::vector<RecordedStatistics> recordsOf(int32 type) const;
};

// Installs a registry whose time is nowMicroseconds and whose random source
// answers randomAnswer; removes it at the end.
class InstalledRegistry
{
public:
    InstalledRegistry();
    ~InstalledRegistry();
    InstalledRegistry(const InstalledRegistry&) = delete;
    InstalledRegistry& operator=(const InstalledRegistry&) = delete;

    void advanceSeconds(int64 seconds);
    CFFOMain& operator*() const { return *registry; }
    CFFOMain* operator->() const { return registry.get(); }

    int64 nowMicroseconds = 5000000000LL;
    int32 randomAnswer = 0;
    std::shared_ptr<CFFOMain> registry;
};

} // namespace comm::io::ffo::test_support
