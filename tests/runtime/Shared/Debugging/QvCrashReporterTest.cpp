/*
 * Tests that QvCrashReporter::run hands work and its exception pointers to a separate reporter
 * thread, waits, and passes back the work's int32 result. recordWork remembers its thread and the
 * exception code and logs one line. It then calls run again from the reporter thread, which must
 * answer unavailable; the 42 it returns proves that. The logged line must carry the calling
 * thread's log name, not the reporter's.
 */
#include "runtime/Shared/Debugging/QvCrashReporter.h"

#include <gtest/gtest.h>

#include <thread>

#include "DebuggingTestSupport.h"
#include "platform/crash/ExceptionRecord.h"
#include "runtime/Shared/Debugging/QvDebug.h"

namespace {

namespace crash = platform::crash;

std::thread::id gWorkThread;
uint32 gSeenCode = 0;

int32 recordWork(QvExceptionPointers* pointers)
{
    gWorkThread = std::this_thread::get_id();
    gSeenCode = pointers->exceptionRecord->code;
    QvDebug::logMessage(6, nullptr, nullptr, u"reported");
    // The reporter cannot hand work to itself.
    int32 unused = 0;
    return QvCrashReporter::run(&recordWork, pointers, 1000, unused) == QvCrashReporter::Outcome::unavailable ? 42 : 0;
}

TEST(QvCrashReporterTest, TheReporterRunsTheWorkUnderTheCallersLogName)
{
    QvCrashReporter::start();
    // start is called twice on purpose; the run below must still succeed and report once.
    QvCrashReporter::start();
    debugging_test::RecordCapture capture;
    crash::ExceptionRecord record;
    record.code = 0xC0000005;
    crash::ThreadContext context;
    crash::ExceptionPointers pointers{&record, &context, 7, {}};
    std::thread([&] {
        QvDebug::setThreadLogName(u"Faulting");
        int32 answer = 0;
        EXPECT_EQ(QvCrashReporter::run(&recordWork, &pointers, 60000, answer), QvCrashReporter::Outcome::done);
        EXPECT_EQ(answer, 42);
        EXPECT_NE(gWorkThread, std::this_thread::get_id());
        QvDebug::endThreadLogName();
    }).join();
    EXPECT_EQ(gSeenCode, 0xC0000005u);
    EXPECT_FALSE(QvCrashReporter::isReporterThread());
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].thread, u"Faulting");
}

} // namespace
