// The crash report's lines, from exception records made in the test (no fault).

#include "runtime/Shared/Debugging/QvDebug.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "DebuggingTestSupport.h"
#include "platform/crash/ExceptionCodes.h"
#include "platform/crash/ExceptionRecord.h"
#include "platform/crash/ModuleList.h"
#include "tests/support/WideText.h"

namespace {

using ::testing::ContainsRegex;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using qvtest::utf8;
namespace crash = platform::crash;

// Each listed code must map to its table name, and codes without an entry must give "Unknown
// exception".
TEST(QvDebugCrashReportTest, ExceptionNamesCoverTheWholeTable)
{
    struct Case
    {
        uint32 code;
        const char* name;
    };
    for (const Case& c : {
             Case{0xE0000002, "EX_REPORT_CALLSTACK"}, Case{0xE0000003, "EX_PRECONDITION_FAILED"},
             Case{0xE0000004, "EX_VERIFY_FAILED"}, Case{0xE0000005, "EX_ALLOC_FAILED"},
             Case{0xE0000006, "EX_UNEXPECTED_ERR"}, Case{0xE0000007, "EX_NULL_PTR"},
             Case{0xE0000008, "EX_BUFFER_OVERRUN"}, Case{0xE0000009, "EX_PURE_VIRT_CALL"},
             Case{0xE000000B, "EX_INVALID_CRUNTIME_PARAMETER"}, Case{0xE000000C, "EX_TERMINATE_HANDLER"},
             Case{0x406D1388, "EX_MSVS_NET_DEBUGGER_THREAD_NAME"}, Case{0x80000001, "EXCEPTION_GUARD_PAGE"},
             Case{0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"}, Case{0x80000003, "STATUS_BREAKPOINT"},
             Case{0x80000004, "EXCEPTION_SINGLE_STEP"}, Case{0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
             Case{0xC0000006, "EXCEPTION_IN_PAGE_ERROR"}, Case{0xC0000008, "EXCEPTION_INVALID_HANDLE"},
             Case{0xC000001D, "EXCEPTION_ILLEGAL_INSTRUCTION"}, Case{0xC0000025, "EXCEPTION_NONCONTINUABLE_EXCEPTION"},
             Case{0xC0000026, "EXCEPTION_INVALID_DISPOSITION"}, Case{0xC000008C, "EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
             Case{0xC000008D, "EXCEPTION_FLT_DENORMAL_OPERAND"}, Case{0xC000008E, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
             Case{0xC000008F, "EXCEPTION_FLT_INEXACT_RESULT"}, Case{0xC0000090, "EXCEPTION_FLT_INVALID_OPERATION"},
             Case{0xC0000091, "EXCEPTION_FLT_OVERFLOW"}, Case{0xC0000092, "EXCEPTION_FLT_STACK_CHECK"},
             Case{0xC0000093, "EXCEPTION_FLT_UNDERFLOW"}, Case{0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
             Case{0xC0000095, "EXCEPTION_INT_OVERFLOW"}, Case{0xC0000096, "EXCEPTION_PRIV_INSTRUCTION"},
             Case{0xC00000FD, "EXCEPTION_STACK_OVERFLOW"}, Case{0xE06D7363, "EXCEPTION_MS_CPP"},
             // Codes without an entry.
             Case{0xE0000001, "Unknown exception"}, Case{0xE000000A, "Unknown exception"},
             Case{0x40000015, "Unknown exception"}, Case{0, "Unknown exception"}}) {
        // On failure, the code is printed in hex to tell which case broke.
        EXPECT_EQ(utf8(QvDebug::getExceptionName(c.code)), c.name) << std::hex << c.code;
    }
}

// parameterCount follows the vector's size, and the values are copied into the record's fixed
// parameter array in order.
crash::ExceptionRecord recordOf(uint32 code, std::vector<uintptr_t> parameters, uintptr_t address)
{
    crash::ExceptionRecord record;
    record.code = code;
    record.address = address;
    record.parameterCount = static_cast<uint32_t>(parameters.size());
    for (std::size_t index = 0; index < parameters.size(); ++index) record.parameters[index] = parameters[index];
    return record;
}

// Captures what logCrash logs for one record, checks that every line is at level 6, and returns
// the messages.
std::vector<std::string> crashLines(const crash::ExceptionRecord& record)
{
    debugging_test::RecordCapture capture;
    QvDebug::logCrash(record);
    for (const qvtest::CapturedLogRecord& logged : capture.records()) EXPECT_EQ(logged.level, 6);
    return capture.messages();
}

TEST(QvDebugCrashReportTest, CrashReportNamesTheExceptionItsAddressAndModule)
{
    // This function's own address lies in the test executable, so the module lookup must name that
    // executable.
    const auto here = reinterpret_cast<uintptr_t>(&crashLines);
    // Parameters {1, 0} describe a write at address 0, as the kind line below shows.
    const std::vector<std::string> lines = crashLines(recordOf(crash::kExceptionAccessViolation, {1, 0}, here));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "*** Crash ***");
    EXPECT_THAT(lines[1], MatchesRegex("Exception: C0000005 at [0-9A-F]{16} in /.*/qv_test_runtime_Shared_Debugging"));
    char address[17];
    // The address is printed as 16 upper-case hex digits, zero padded, matching the report's
    // format.
    std::snprintf(address, sizeof address, "%016llX", static_cast<unsigned long long>(here));
    EXPECT_EQ(lines[1], std::string("Exception: C0000005 at ") + address + " in " + crash::executablePath());
    EXPECT_EQ(lines[2], "ACCESS_VIOLATION while writing 0000000000000000");
}

TEST(QvDebugCrashReportTest, TheKindLineFollowsTheCode)
{
    struct Case
    {
        uint32 code;
        std::vector<uintptr_t> parameters;
        const char* line;
    };
    // Each delay-load info gives the module name, whether the function is imported by name, the
    // function name and the ordinal. Its address is the record's only parameter.
    const QvDelayLoadInfo missingModule{"wlanapi.dll", false, nullptr, 0};
    const QvDelayLoadInfo missingByName{"wininet.dll", true, "DetectAutoProxyUrl", 0};
    const QvDelayLoadInfo missingByOrdinal{"ws2_32.dll", false, nullptr, 23};
    for (const Case& c : {
             // For access violations and in-page errors, the first parameter picks the verb: 0
             // reading, 1 writing, 8 executing, anything else accessing. The second parameter is
             // printed in 16 hex digits. With no parameters, or for other codes, the kind line is
             // the exception name.
             Case{crash::kExceptionAccessViolation, {0, 0x10}, "ACCESS_VIOLATION while reading 0000000000000010"},
             Case{crash::kExceptionAccessViolation, {8, 0}, "ACCESS_VIOLATION while executing 0000000000000000"},
             Case{crash::kExceptionAccessViolation, {5, 0xFFFF}, "ACCESS_VIOLATION while accessing 000000000000FFFF"},
             Case{crash::kExceptionInPageError, {0, 0x7F0000001000}, "IN_PAGE_ERROR while reading 00007F0000001000"},
             // A signal sent by another process carries no access parameters.
             Case{crash::kExceptionAccessViolation, {}, "EXCEPTION_ACCESS_VIOLATION"},
             Case{crash::kExceptionStackOverflow, {1, 0x1000}, "EXCEPTION_STACK_OVERFLOW"},
             Case{0xE000000A, {}, "Unknown exception"},
             Case{0xC06D007E, {reinterpret_cast<uintptr_t>(&missingModule)},
                  "Dalay loaded library not found at runtime: wlanapi.dll"},
             Case{0xC06D007F, {reinterpret_cast<uintptr_t>(&missingByName)},
                  "Function DetectAutoProxyUrl was not found in wininet.dll"},
             Case{0xC06D007F, {reinterpret_cast<uintptr_t>(&missingByOrdinal)},
                  "Function ordinal 23 was not found in ws2_32.dll"}}) {
        const std::vector<std::string> lines = crashLines(recordOf(c.code, c.parameters, 0));
        ASSERT_EQ(lines.size(), 3u);
        // Every record here has address 0, so the location prints as sixteen zeros.
        EXPECT_THAT(lines[1], MatchesRegex("Exception: [0-9A-F]{8} at 0000000000000000 in "));
        EXPECT_EQ(lines[2], c.line);
    }
}

TEST(QvDebugCrashReportTest, StackWalkListsTheFramesUpToTheCaller)
{
    debugging_test::RecordCapture capture;
    // Starting from this function's own frame gives a walk with real caller frames above it.
    const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // The second argument is printed first, as the walk's starting address, in at least 8 hex
    // digits.
    QvDebug::logStackWalk(frame, 0x401000);
    const std::vector<std::string> lines = capture.messages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], MatchesRegex("EBP walk -> 00401000; ([0-9A-F]{8,}; )+"));
    // An unreadable frame ends the walk after the first address; at most 63 addresses.
    debugging_test::RecordCapture second;
    // Frame 0 cannot be read, so only 0xABC appears, padded to 00000ABC.
    QvDebug::logStackWalk(0, 0xABC);
    EXPECT_THAT(second.messages(), ElementsAre("EBP walk -> 00000ABC; "));
    // Each address ends with ";", so counting semicolons bounds the walk at 63 entries.
    EXPECT_LE(std::count(lines[0].begin(), lines[0].end(), ';'), 63);
}

TEST(QvDebugCrashReportTest, ModuleListNamesEveryModuleBetweenItsMarkers)
{
    debugging_test::RecordCapture capture;
    QvDebug::logLoadedModules();
    const std::vector<std::string> lines = capture.messages();
    ASSERT_GE(lines.size(), 4u);
    // The markers, with twenty-one ">" and twenty-three "<", must be the first and last lines.
    EXPECT_EQ(lines.front(), "LOADED MODULES DUMP BEGIN >>>>>>>>>>>>>>>>>>>>>");
    EXPECT_EQ(lines.back(), "LOADED MODULES DUMP END <<<<<<<<<<<<<<<<<<<<<<<");
    for (std::size_t index = 1; index + 1 < lines.size(); ++index) {
        EXPECT_THAT(lines[index], MatchesRegex("Load Addr: 0x[0-9A-F]{16} Size: 0x[0-9a-f]{6,}\t Path: .+"));
    }
    // The first listed module is the test executable itself.
    EXPECT_THAT(lines[1], ::testing::EndsWith(std::string("\t Path: ") + crash::executablePath()));
}

// The result points at the caller's record and context, so both must outlive it.
crash::ExceptionPointers pointersOf(crash::ExceptionRecord& record, crash::ThreadContext& context)
{
    return crash::ExceptionPointers{&record, &context, 0, {}};
}

TEST(QvDebugCrashReportTest, FirstChanceLinesForTheListedFaultsOnly)
{
    struct Case
    {
        uint32 code;
        const char* line; // null: no line
    };
    // Only these four faults give a level-2 line. A C++ exception, a breakpoint and a call-stack
    // request give none. In every case, firstChanceHandler must let the search go on.
    for (const Case& c : {Case{0xC0000005, "First chance EXCEPTION_ACCESS_VIOLATION at 0000000000001234"},
                          Case{0xC000008C, "First chance ARRAY_BOUNDS_EXCEEDED at 0000000000001234"},
                          Case{0xC0000094, "First chance EXCEPTION_INT_DIVIDE_BY_ZERO at 0000000000001234"},
                          Case{0xC00000FD, "First chance EXCEPTION_STACK_OVERFLOW at 0000000000001234"},
                          Case{0xE06D7363, nullptr}, Case{0x80000003, nullptr}, Case{0xE0000002, nullptr}}) {
        crash::ExceptionRecord record = recordOf(c.code, {}, 0x1234);
        crash::ThreadContext context;
        crash::ExceptionPointers pointers = pointersOf(record, context);
        debugging_test::RecordCapture capture;
        EXPECT_EQ(QvDebug::firstChanceHandler(&pointers), crash::kExceptionContinueSearch);
        const auto records = capture.records();
        if (c.line == nullptr) {
            EXPECT_TRUE(records.empty()) << std::hex << c.code;
        } else {
            ASSERT_EQ(records.size(), 1u);
            EXPECT_EQ(records[0].level, 2);
            EXPECT_EQ(utf8(records[0].message.c_str()), c.line);
        }
    }
}

TEST(QvDebugCrashReportTest, SuppressedFirstChanceLoggingLogsNothing)
{
    crash::ExceptionRecord record = recordOf(crash::kExceptionAccessViolation, {}, 0x1234);
    crash::ThreadContext context;
    crash::ExceptionPointers pointers = pointersOf(record, context);
    debugging_test::RecordCapture capture;
    // suppressFirstChanceLogging returns the previous setting: false when turning it on, true when
    // turning it back off.
    EXPECT_FALSE(QvDebug::suppressFirstChanceLogging(true));
    QvDebug::firstChanceHandler(&pointers);
    EXPECT_TRUE(QvDebug::suppressFirstChanceLogging(false));
    EXPECT_TRUE(capture.records().empty());
    // Once suppression is lifted, the same record logs its line again.
    QvDebug::firstChanceHandler(&pointers);
    EXPECT_EQ(capture.records().size(), 1u);
}

TEST(QvDebugCrashReportTest, ABreakpointGetsOnlyTheCrashReportAndTheSearchGoesOn)
{
    crash::ExceptionRecord record = recordOf(crash::kExceptionBreakpoint, {}, 0x1000);
    crash::ThreadContext context;
    crash::ExceptionPointers pointers = pointersOf(record, context);
    debugging_test::RecordCapture capture;
    // A breakpoint gets only the header, the exception line and STATUS_BREAKPOINT, and the handler
    // returns continue-search instead of ending the process.
    EXPECT_EQ(QvDebugExceptionHandler(&pointers), crash::kExceptionContinueSearch);
    EXPECT_THAT(capture.messages(), ElementsAre("*** Crash ***", ContainsRegex("^Exception: 80000003 at "),
                                                "STATUS_BREAKPOINT"));
    // The handler is left: a second breakpoint is reported again, not as a crash of the handler.
    EXPECT_EQ(QvDebugExceptionHandler(&pointers), crash::kExceptionContinueSearch);
    // The second call adds the same three lines again.
    EXPECT_EQ(capture.messages().size(), 6u);
}

} // namespace
