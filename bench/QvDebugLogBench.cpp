// The log call from format to forwarder: one thread, and several threads at once
// (the path takes no lock once the early-record cache has stopped caching).
// Messages alternate so that the repeat filter lets every record through. And the
// line a log file gets for a record, built into a line the writer keeps.

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Debugging/QvLogFormatter.h"
#include "runtime/Shared/Debugging/QvLogRecordSink.h"
#include "runtime/Shared/Strings/QvCompactString.h"

namespace {

class CountingSink final : public QvLogRecordSink
{
public:
    void log(int32, const QvChar*, const QvChar*, const QvChar*, const QvChar*, const QvChar*,
             const QvChar* message) override
    {
        _records.fetch_add(message != nullptr ? 1 : 0, std::memory_order_relaxed);
    }

private:
    std::atomic<uint64> _records{0};
};

void installSinkOnce()
{
    static const bool installed = [] {
        QvDebug::installLogForwarder(std::make_shared<CountingSink>(), 2);
        return true;
    }();
    (void)installed;
}

void BM_LogMessage(benchmark::State& state)
{
    installSinkOnce();
    int32 round = 0;
    for (auto _ : state) {
        QvDebug::logMessage(1, u"BM_LogMessage", u"Bench", u"Connection %d to %s closed", round++, u"gateway");
    }
}
BENCHMARK(BM_LogMessage)->ThreadRange(1, 8);

void BM_RepeatedMessage(benchmark::State& state)
{
    installSinkOnce();
    for (auto _ : state) QvDebug::logMessage(1, nullptr, nullptr, u"Still waiting for %s", u"gateway");
}
BENCHMARK(BM_RepeatedMessage);

void BM_FormatLineIntoAKeptLine(benchmark::State& state)
{
    QvLogFormatter formatter;
    QvCompactString line;
    for (auto _ : state) {
        formatter.format(1, u"2016-12-31 19:00:00.000 PST", u"LogBench", u"Main", u"Bench", u"LogBench",
                         u"Connection 42 to gateway closed", line);
        benchmark::DoNotOptimize(line.getText());
    }
}
BENCHMARK(BM_FormatLineIntoAKeptLine);

} // namespace
