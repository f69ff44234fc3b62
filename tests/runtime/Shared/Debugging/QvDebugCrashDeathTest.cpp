// Crashes in child processes (death tests, re-executed so that each child starts
// with nothing installed). The child logs to stderr through a forwarder; the
// matchers read its lines.

#include "runtime/Shared/Debugging/QvDebug.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DebuggingTestSupport.h"
#include "platform/crash/CrashDumpReader.h"
#include "runtime/Shared/Debugging/QvLogger.h"
#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/StderrLogForwarder.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WideText.h"

// Outside an anonymous namespace: the compiler must not know every class derived
// from the base, or it turns the pure call into a call of the only override.
namespace qv_debug_pure_call {

// Declared ahead so Base's constructor can call through a function whose body it cannot see.
struct Base;
void callHook(Base* base);

// Calls its pure virtual function while it is being constructed.
struct Base
{
    // During Base's constructor the object's dynamic type is Base, so the virtual call made in
    // callHook reaches the pure hook rather than Derived's override.
    Base() { callHook(this); }
    virtual ~Base() = default;
    virtual void hook() = 0;
};

struct Derived : Base
{
    void hook() override {}
};

// volatile forces the call to go through a pointer read at run time, so hook cannot be resolved
// statically.
Base* volatile gObject = nullptr;

// noinline keeps the call in its own frame, where the object's type is unknown at compile time.
__attribute__((noinline)) void callHook(Base* base)
{
    gObject = base;
    gObject->hook();
}

} // namespace qv_debug_pure_call

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

// Each pattern (gtest's regular expressions: POSIX extended) is found in a line
// after the line of the one before.
class LinesInOrderMatcher
{
public:
    using is_gtest_matcher = void;

    explicit LinesInOrderMatcher(std::vector<std::string> patterns) : _patterns(std::move(patterns)) {}

    // Scans forward from the line after the last match, so each line satisfies at most one pattern
    // and unrelated lines may sit between. Example: patterns A, B against lines X, A, Y, B match
    // at index 1, then at index 3.
    bool MatchAndExplain(const std::string& output, std::ostream* listener) const
    {
        const std::vector<std::string> lines = debugging_test::splitLines(output);
        std::size_t next = 0;
        for (const std::string& pattern : _patterns) {
            const ::testing::Matcher<const std::string&> matches = ::testing::ContainsRegex(pattern);
            while (next < lines.size() && !matches.Matches(lines[next])) ++next;
            // Reaching the end means this pattern has no matching line after the previous
            // pattern's match.
            if (next == lines.size()) {
                if (listener != nullptr) *listener << "no line matching \"" << pattern << "\" in its place";
                return false;
            }
            // Steps past the matched line so the next pattern cannot reuse it.
            ++next;
        }
        return true;
    }
    void DescribeTo(std::ostream* out) const
    {
        *out << "has lines matching, in order:";
        for (const std::string& pattern : _patterns) *out << "\n  " << pattern;
    }
    void DescribeNegationTo(std::ostream* out) const { *out << "lacks lines in the given order"; }

private:
    std::vector<std::string> _patterns;
};

::testing::Matcher<const std::string&> LinesInOrder(std::vector<std::string> patterns)
{
    return LinesInOrderMatcher(std::move(patterns));
}

// The MDUMP block restores to a dump of the exception code, with the thread's stack.
class DumpOfMatcher
{
public:
    using is_gtest_matcher = void;

    explicit DumpOfMatcher(uint32 code) : _code(code) {}

    // Fails when the MDUMP lines do not restore to a readable dump, when its exception code
    // differs, or when it has no stack or no loaded modules.
    bool MatchAndExplain(const std::string& output, std::ostream* listener) const
    {
        const std::vector<uint8_t> dump = debugging_test::restoreDump(debugging_test::splitLines(output));
        std::string error;
        const auto parsed = platform::crash::readCrashDump(dump.data(), dump.size(), &error);
        if (!parsed.has_value()) {
            if (listener != nullptr) *listener << "the dump does not read back: " << error;
            return false;
        }
        if (!parsed->exception.has_value() || parsed->exception->code != _code) {
            if (listener != nullptr) *listener << "the dump holds another exception";
            return false;
        }
        return !parsed->stack.empty() && !parsed->modules.empty();
    }
    void DescribeTo(std::ostream* out) const { *out << "holds a dump of exception " << std::hex << _code; }
    void DescribeNegationTo(std::ostream* out) const { *out << "holds no dump of exception " << std::hex << _code; }

private:
    uint32 _code;
};

::testing::Matcher<const std::string&> DumpOf(uint32 code)
{
    return DumpOfMatcher(code);
}

// Matches an absolute path ending in the test binary's name at the end of a line.
const std::string kExecutable = "/[^ ]*qv_test_runtime_Shared_Debugging$";

// The tail of every full crash report.
std::vector<std::string> reportTail()
{
    // LinesInOrder checks these in this sequence: from the dump thread's line, through the MDUMP
    // block and the EBP walk, to the module list. The list's first entry must be this executable.
    return {"QvDumpThread::run\\(\\)$",
            "Starting crash dump generation\\.\\.\\.$",
            "Crash dump data successfully generated\\.$",
            "MDUMP BEGIN [0-9]+$",
            "MDUMP=[A-Za-z0-9+/=]+$",
            "MDUMP END$",
            "C: .*EBP walk -> ([0-9A-F]{8,}; )+$",
            "C: .*LOADED MODULES DUMP BEGIN >{21}$",
            "Load Addr: 0x[0-9A-F]{16} Size: 0x[0-9a-f]{6,}\t Path: " + kExecutable,
            "C: .*LOADED MODULES DUMP END <{23}$"};
}

// Takes head by value so it can be extended and returned without touching the caller's list.
std::vector<std::string> concatenate(std::vector<std::string> head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class QvDebugCrashDeathTest : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // The child's dumps go below this folder (it inherits TMPDIR).
    qvtest::TemporaryFolder temporary;
    qvtest::ScopedEnvironmentVariable tmpdir{"TMPDIR", temporary.path().string()};
};

// Core dumps are turned off and stderr logging is installed before the filter, so the child leaves
// no core file and its report reaches the matchers. The write to address 0 then goes through
// QvDebugExceptionHandler.
void crashWritingToNull()
{
    debugging_test::disableCoreDumps();
    qvtest::StderrLog log;
    // Every expected line of the first test requires this "<Crasher>" tag.
    QvDebug::setThreadLogName(u"Crasher");
    QvDebug::setExceptionFilter(&QvDebugExceptionHandler);
    debugging_test::writeToNullAddress();
}

TEST_F(QvDebugCrashDeathTest, AWriteToAddressZeroLogsTheWholeReportInOrderAndLeavesNoDumpFile)
{
    // The expected order is a first-chance warning, the crash header with the process name, the
    // exception line and the write kind, then the common tail. The MDUMP data must also restore to
    // a dump of 0xC0000005.
    EXPECT_EXIT(crashWritingToNull(), ::testing::KilledBySignal(SIGSEGV),
                AllOf(LinesInOrder(concatenate(
                          {"W: .*<Crasher> First chance EXCEPTION_ACCESS_VIOLATION at [0-9A-F]{16}$",
                           "C: \\[qv_test_runtime_Shared_Debugging\\] <Crasher> \\*\\*\\* Crash \\*\\*\\*$",
                           "<Crasher> Exception: C0000005 at [0-9A-F]{16} in " + kExecutable,
                           "<Crasher> ACCESS_VIOLATION while writing 0000000000000000$"},
                          reportTail())),
                      DumpOf(0xC0000005)));

    // The child made its dump folder below ours, and no file is left in it.
    std::size_t dumpFolders = 0;
    // Any regular file found below the temporary folder fails the test, and exactly one dump
    // folder with that name must exist.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temporary.path())) {
        if (entry.is_directory() && entry.path().filename() == "MorvaneDumps") ++dumpFolders;
        EXPECT_TRUE(entry.is_directory()) << entry.path();
    }
    EXPECT_EQ(dumpFolders, 1u);
}

TEST_F(QvDebugCrashDeathTest, AContractCheckEndsTheProcessThroughTheCrashHandler)
{
    // setLength(1) on this string fails a contract inside setLength. With the crash handler
    // installed, the 0xE000000A raise becomes a full crash report, and the child dies by SIGABRT.
    EXPECT_EXIT(
        {
            debugging_test::disableCoreDumps();
            qvtest::StderrLog log;
            QvDebug::setExceptionFilter(&QvDebugExceptionHandler);
            QvString text(u"abc");
            text.setLength(1);
        },
        ::testing::KilledBySignal(SIGABRT),
        AllOf(LinesInOrder(concatenate({"C: .*Assertion failure at setLength, qvstring\\.cpp:[0-9]+$",
                                        "\\*\\*\\* Crash \\*\\*\\*$", "Exception: E000000A at [0-9A-F]{16} in /",
                                        "C: .*Unknown exception$"},
                                       reportTail())),
              DumpOf(0xE000000A)));
}

// One runtime failure to set off in a child, with the exception code and the kind line it must
// produce.
struct HandlerCase
{
    const char* name;
    void (*trigger)();
    const char* codeAndName; // exception line's code, then the kind line
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const HandlerCase& handlerCase, std::ostream* out)
{
    *out << handlerCase.name;
}

class QvDebugRuntimeHandlerDeathTest : public ::testing::TestWithParam<HandlerCase>
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(QvDebugRuntimeHandlerDeathTest, TheRuntimeHandlersEndInACrashReport)
{
    const HandlerCase& c = GetParam();
    // codeAndName holds 8 hex digits, a space, then the kind. For example, "E000000C
    // EX_TERMINATE_HANDLER" splits into "E000000C" and "EX_TERMINATE_HANDLER".
    const std::string code(c.codeAndName, 8);
    const std::string kind(c.codeAndName + 9);
    // installRuntimeHandlers is the child's only handler setup. Each trigger must reach a full
    // crash report through it and end by SIGABRT.
    EXPECT_EXIT(
        {
            debugging_test::disableCoreDumps();
            qvtest::StderrLog log;
            QvDebug::installRuntimeHandlers();
            c.trigger();
        },
        ::testing::KilledBySignal(SIGABRT),
        LinesInOrder(concatenate({"\\*\\*\\* Crash \\*\\*\\*$", "Exception: " + code + " at ", "C: .*" + kind + "$"},
                                 reportTail())));
}

// The pure-call case builds a Derived so that Base's constructor runs callHook. The last argument
// names each instance after HandlerCase::name.
INSTANTIATE_TEST_SUITE_P(
    Handlers, QvDebugRuntimeHandlerDeathTest,
    ::testing::Values(HandlerCase{"Terminate", [] { std::terminate(); }, "E000000C EX_TERMINATE_HANDLER"},
                      HandlerCase{"PureVirtualCall", [] { qv_debug_pure_call::Derived object; }, "E0000009 EX_PURE_VIRT_CALL"},
                      HandlerCase{"InvalidParameter",
                                  [] { QvDebug::invalidParameterHandler(nullptr, nullptr, nullptr, 0, 0); },
                                  "E000000B EX_INVALID_CRUNTIME_PARAMETER"}),
    [](const ::testing::TestParamInfo<HandlerCase>& info) { return std::string(info.param.name); });

// Answers only the QvRT setting DisableFirstChanceExTracking, with 1. Returning false leaves every
// other setting unanswered.
bool disableFirstChanceTracking(const QvChar* area, const QvChar* valueName, int32& value)
{
    if (std::u16string(area) != u"QvRT" || std::u16string(valueName) != u"DisableFirstChanceExTracking") return false;
    value = 1;
    return true;
}

TEST_F(QvDebugCrashDeathTest, DisabledFirstChanceTrackingLogsNoFirstChanceLine)
{
    // The reader is set before crashWritingToNull installs logging and the filter, so the crash
    // runs with first-chance tracking off.
    EXPECT_EXIT(
        {
            QvDebug::setRuntimeSettingReader(&disableFirstChanceTracking);
            crashWritingToNull();
        },
        ::testing::KilledBySignal(SIGSEGV),
        AllOf(LinesInOrder({"\\*\\*\\* Crash \\*\\*\\*$", "LOADED MODULES DUMP END"}), Not(HasSubstr("First chance"))));
}

TEST_F(QvDebugCrashDeathTest, ABreakpointGetsOnlyTheCrashReport)
{
    // A breakpoint gets the header, the exception line and STATUS_BREAKPOINT, but no MDUMP block
    // and no first-chance line. The handler lets the search go on, so the child ends by SIGTRAP.
    EXPECT_EXIT(
        {
            debugging_test::disableCoreDumps();
            qvtest::StderrLog log;
            QvDebug::setExceptionFilter(&QvDebugExceptionHandler);
            asm volatile("int3");
        },
        ::testing::KilledBySignal(SIGTRAP),
        AllOf(LinesInOrder({"\\*\\*\\* Crash \\*\\*\\*$", "Exception: 80000003 at ", "C: .*STATUS_BREAKPOINT$"}),
              Not(HasSubstr("MDUMP")), Not(HasSubstr("First chance"))));
}

// Writes like the stderr forwarder, then faults on the crash report's first line:
// the crash handler itself crashes.
class FaultingForwarder final : public QvLogRecordSink
{
public:
    // Forwards each record to stderr first, so "*** Crash ***" is already written when the fault
    // happens inside the handler's logging.
    void log(int32 level, const QvChar* time, const QvChar* process, const QvChar* thread, const QvChar* function,
             const QvChar* component, const QvChar* message) override
    {
        _lines.log(level, time, process, thread, function, component, message);
        if (std::u16string(message) == u"*** Crash ***") debugging_test::writeToNullAddress();
    }

private:
    qvtest::StderrLogForwarder _lines;
};

TEST_F(QvDebugCrashDeathTest, AFaultInsideTheCrashHandlerIsReportedAsItsCrash)
{
    // After the fault inside the handler, the output must show the header, then a first-chance
    // line for that second fault, then "QvDebugExceptionHandler crashed !", with no MDUMP block.
    EXPECT_EXIT(
        {
            debugging_test::disableCoreDumps();
            qvtest::ScopedLogForwarder forwarder(std::make_shared<FaultingForwarder>());
            QvDebug::setExceptionFilter(&QvDebugExceptionHandler);
            debugging_test::writeToNullAddress();
        },
        ::testing::KilledBySignal(SIGSEGV),
        AllOf(LinesInOrder({"\\*\\*\\* Crash \\*\\*\\*$", "First chance EXCEPTION_ACCESS_VIOLATION at ",
                            "C: .*QvDebugExceptionHandler crashed !$"}),
              Not(HasSubstr("MDUMP"))));
}

} // namespace
