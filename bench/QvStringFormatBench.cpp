// A typical result message through the runtime's formatters (the QvResult
// message path and QvString::format, each into a fresh text), against the C
// library's snprintf on the same narrow text into a ready buffer.

#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvCRTStrings.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

constexpr const char16_t* kWideFormat = u"Method \"%s\" returned Win32 error [%d]. ";
constexpr const char* kNarrowFormat = "Method \"%s\" returned Win32 error [%d]. ";

QvChar* formatMessage(const QvChar* format, ...)
{
    va_list args;
    va_start(args, format);
    QvChar* out = nullptr;
    QvCRTStrings::formatMessageText(&out, format, args);
    va_end(args);
    return out;
}

void BM_FormatMessageText(benchmark::State& state)
{
    for (auto _ : state) {
        QvChar* message = formatMessage(kWideFormat, u"CreateFileW", 5);
        benchmark::DoNotOptimize(message);
        QvCRTStrings::freeWideBuffer(message);
    }
}
BENCHMARK(BM_FormatMessageText);

void BM_QvStringFormat(benchmark::State& state)
{
    for (auto _ : state) {
        QvString message;
        QvResult result = message.format(kWideFormat, u"CreateFileW", 5);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(message);
    }
}
BENCHMARK(BM_QvStringFormat);

void BM_Snprintf(benchmark::State& state)
{
    char buffer[256];
    for (auto _ : state) {
        const int length = std::snprintf(buffer, sizeof buffer, kNarrowFormat, "CreateFileW", 5);
        benchmark::DoNotOptimize(length);
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_Snprintf);

} // namespace
