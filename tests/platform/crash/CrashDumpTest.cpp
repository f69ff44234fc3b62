/*
 * Tests writeCrashDump and readCrashDump together on an in-memory file. The writer takes a file
 * descriptor and the exception pointers handed to a filter and records process and thread ids, a
 * time, the exception record, the register context, a stack slice starting kDumpRedZone below the
 * stack pointer, and the loaded modules; with null pointers it records modules only. The reader
 * parses a header followed by typed, length-prefixed streams and an end marker, refusing damaged
 * input with an error text and skipping stream types it does not know. Both a raised exception and
 * a real fault in a forked child are dumped and read back.
 */
#include "platform/crash/CrashDumpReader.h"
#include "platform/crash/CrashDumpWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "CrashTestHelpers.h"
#include "platform/crash/CrashDumpFormat.h"
#include "platform/crash/ExceptionDispatcher.h"
#include "platform/crash/ModuleList.h"
#include "platform/crash/ThreadSignalStack.h"
#include "platform/crash/Win32Errors.h"

namespace platform::crash {
namespace {

// Finding these bytes in the dumped stack shows that the stack slice covered the raising frame.
constexpr uint64_t kStackMarker = 0x51564D41524B4552; // on the raising frame's stack

// Seeks to the start because the writer left the offset at the end; stops at end of file or on a
// read error, returning what was read so far.
std::vector<uint8_t> readAll(int fd)
{
    std::vector<uint8_t> bytes;
    lseek(fd, 0, SEEK_SET);
    uint8_t buffer[65536];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + count);
    return bytes;
}

// Compares the marker's bytes in native byte order, as the stack holds the volatile local.
bool stackHoldsMarker(const CrashDump& dump)
{
    uint8_t marker[sizeof kStackMarker];
    memcpy(marker, &kStackMarker, sizeof marker);
    return std::search(dump.stack.begin(), dump.stack.end(), marker, marker + sizeof marker) != dump.stack.end();
}

// Matches by substring so a versioned library file name still counts.
bool hasModule(const CrashDump& dump, const std::string& part)
{
    return std::any_of(dump.modules.begin(), dump.modules.end(),
                       [&](const CrashDumpModule& module) { return module.path.find(part) != std::string::npos; });
}

class CrashDumpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An anonymous file needs no cleanup on disk; TearDown closes it after each test.
        _fd = memfd_create("crash-dump-test", MFD_CLOEXEC);
        ASSERT_GE(_fd, 0);
    }
    void TearDown() override { close(_fd); }

    // Raises an exception from a frame that holds the marker and writes the dump
    // from the guarded block's filter, while that frame still exists.
    __attribute__((noinline)) void dumpFromRaisingFrame()
    {
        // volatile keeps the marker stored in this frame, and the function is not inlined, so the
        // frame stays separate from the test body and its stack can be searched for the marker.
        volatile uint64_t marker = kStackMarker;
        // Two parameters, read back later as 7 and 9 with a count of 2.
        const uintptr_t arguments[] = {7, 9};
        tryExcept([&] { raiseException(0xE0000002, 0, 2, arguments); },
                  [this](ExceptionPointers* pointers) {
                      // The filter runs while the raising frame is still on the stack, so the dump
                      // and the saved rsp both describe that frame.
                      _written = writeCrashDump(_fd, pointers);
                      _raisingStackPointer = pointers->contextRecord->rsp;
                      return kExceptionContinueExecution;
                  });
        (void)marker;
    }

    std::vector<uint8_t> validDump()
    {
        // With null pointers only the header, the module streams and the end marker are written.
        EXPECT_EQ(writeCrashDump(_fd, nullptr), kErrorSuccess);
        return readAll(_fd);
    }

    int _fd = -1;
    int32_t _written = -1;
    uint64_t _raisingStackPointer = 0;
};

TEST_F(CrashDumpTest, DumpOfAnExceptionHoldsRecordRegistersStackAndModules)
{
    ASSERT_EQ(prepareCurrentThreadForCrashes(), 0);
    dumpFromRaisingFrame();
    ASSERT_EQ(_written, kErrorSuccess);

    const std::vector<uint8_t> bytes = readAll(_fd);
    std::string error;
    const auto dump = readCrashDump(bytes.data(), bytes.size(), &error);
    ASSERT_TRUE(dump) << error;
    EXPECT_EQ(dump->processId, static_cast<uint32_t>(getpid()));
    EXPECT_EQ(dump->threadId, currentThreadId());
    EXPECT_GT(dump->timeUnixMs, 0u);

    ASSERT_TRUE(dump->exception);
    EXPECT_EQ(dump->exception->code, 0xE0000002u);
    ASSERT_EQ(dump->exception->parameterCount, 2u);
    EXPECT_EQ(dump->exception->parameters[0], 7u);
    EXPECT_EQ(dump->exception->parameters[1], 9u);
    ASSERT_TRUE(dump->context);
    // The context's instruction pointer must equal the exception address, and its rsp the one the
    // filter saw.
    EXPECT_EQ(dump->context->rip, dump->exception->address);
    EXPECT_EQ(dump->context->rsp, _raisingStackPointer);

    // The slice starts kDumpRedZone bytes below rsp to include the area under the stack pointer
    // that x86-64 System V code may use without moving it; it must be longer than that area and at
    // most kDumpStackLimit.
    EXPECT_EQ(dump->stackAddress, _raisingStackPointer - kDumpRedZone);
    EXPECT_GT(dump->stack.size(), kDumpRedZone);
    EXPECT_LE(dump->stack.size(), kDumpStackLimit);
    EXPECT_TRUE(stackHoldsMarker(*dump));

    ASSERT_FALSE(dump->modules.empty());
    // The executable comes first, with shared libraries after it.
    EXPECT_EQ(dump->modules[0].path, executablePath());
    EXPECT_TRUE(hasModule(*dump, "/libc.so"));
}

TEST_F(CrashDumpTest, DumpWithoutExceptionHoldsOnlyModules)
{
    const std::vector<uint8_t> bytes = validDump();
    const auto dump = readCrashDump(bytes.data(), bytes.size());
    ASSERT_TRUE(dump);
    EXPECT_EQ(dump->threadId, 0u);
    EXPECT_FALSE(dump->exception);
    EXPECT_FALSE(dump->context);
    EXPECT_TRUE(dump->stack.empty());
    // listModules with a null buffer and zero size is used here for its count.
    EXPECT_EQ(dump->modules.size(), listModules(nullptr, 0));
}

TEST_F(CrashDumpTest, WriteFailuresAnswerWin32Errors)
{
    // -1 and a read-only descriptor both answer invalid handle; /dev/full fails every write with
    // ENOSPC, which comes back as disk full.
    EXPECT_EQ(writeCrashDump(-1, nullptr), kErrorInvalidHandle);
    const int readOnly = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    EXPECT_EQ(writeCrashDump(readOnly, nullptr), kErrorInvalidHandle);
    close(readOnly);
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    EXPECT_EQ(writeCrashDump(full, nullptr), kErrorDiskFull);
    close(full);
}

// Byte offsets into a dump written by validDump (header, then the first module).
constexpr size_t kFirstStream = sizeof(dump::FileHeader);

// memcpy stores at any offset without alignment concerns, in native byte order.
void putUint32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    memcpy(bytes.data() + offset, &value, sizeof value);
}

void putUint64(std::vector<uint8_t>& bytes, size_t offset, uint64_t value)
{
    memcpy(bytes.data() + offset, &value, sizeof value);
}

// Lays out a StreamHeader with the type at offset 0 and the 64-bit payload length at offset 8,
// then the payload; a three-byte payload gives a length field of 3.
std::vector<uint8_t> stream(uint32_t type, const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> bytes(sizeof(dump::StreamHeader));
    putUint32(bytes, 0, type);
    putUint64(bytes, 8, payload.size());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// Inserts a stream right after the header.
std::vector<uint8_t> withStream(std::vector<uint8_t> bytes, const std::vector<uint8_t>& extra)
{
    // The header is a fixed size, so inserting at kFirstStream puts the new stream ahead of all
    // the existing ones.
    bytes.insert(bytes.begin() + kFirstStream, extra.begin(), extra.end());
    return bytes;
}

TEST_F(CrashDumpTest, ReaderRejectsDamagedDumps)
{
    const std::vector<uint8_t> good = validDump();
    ASSERT_TRUE(readCrashDump(good.data(), good.size()));

    struct Case
    {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"short header", std::vector<uint8_t>(good.begin(), good.begin() + kFirstStream - 1)});
    cases.push_back({"header only", std::vector<uint8_t>(good.begin(), good.begin() + kFirstStream)});
    // Cutting 20 bytes ends inside a stream, while cutting exactly 16 drops just the end marker,
    // so the reader must demand that marker and not merely stop at the end of the data.
    cases.push_back({"cut in a stream", std::vector<uint8_t>(good.begin(), good.end() - 20)});
    cases.push_back({"no end marker", std::vector<uint8_t>(good.begin(), good.end() - 16)});
    // Magic sits at offset 0, version at 8 and architecture at 12 of the header; each is set to a
    // value the reader must refuse.
    auto badMagic = good;
    badMagic[0] = 'X';
    cases.push_back({"bad magic", badMagic});
    auto badVersion = good;
    putUint32(badVersion, 8, 2);
    cases.push_back({"bad version", badVersion});
    auto badArchitecture = good;
    putUint32(badArchitecture, 12, 9);
    cases.push_back({"bad architecture", badArchitecture});
    auto hugeStream = good;
    // A stream length of 2^63 must be refused rather than added into an offset that overflows.
    putUint64(hugeStream, kFirstStream + 8, uint64_t{1} << 63);
    cases.push_back({"huge stream", hugeStream});
    // Each inserted stream is well framed but its payload is too short for its type, or sets the
    // parameter count at offset 16 to 16, above what the reader accepts; a second context stream
    // is refused as well.
    cases.push_back({"short exception", withStream(good, stream(dump::kStreamException, std::vector<uint8_t>(40)))});
    std::vector<uint8_t> manyParameters(sizeof(dump::DumpException));
    putUint32(manyParameters, 16, 16);
    cases.push_back({"too many parameters", withStream(good, stream(dump::kStreamException, manyParameters))});
    const auto context = stream(dump::kStreamContext, std::vector<uint8_t>(sizeof(dump::DumpContext)));
    cases.push_back({"two contexts", withStream(withStream(good, context), context)});
    cases.push_back({"short module", withStream(good, stream(dump::kStreamModule, std::vector<uint8_t>(8)))});
    cases.push_back({"short stack", withStream(good, stream(dump::kStreamStack, std::vector<uint8_t>(4)))});

    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(readCrashDump(c.bytes.data(), c.bytes.size(), &error)) << c.name;
        // Each refusal must also fill in the error text.
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST_F(CrashDumpTest, ReaderSkipsStreamsOfLaterVersions)
{
    const std::vector<uint8_t> good = validDump();
    // Type 77 is unknown to the reader; it is skipped and the modules still read as in the plain
    // dump.
    const auto extended = withStream(good, stream(77, {1, 2, 3}));
    const auto dump = readCrashDump(extended.data(), extended.size());
    ASSERT_TRUE(dump);
    EXPECT_EQ(dump->modules.size(), readCrashDump(good.data(), good.size())->modules.size());
}

// A real fault in a child (forked, so it shares the dump file with the test):
// the filter writes the dump, then the process ends.
TEST(CrashDumpDeathTest, FaultingChildLeavesAReadableDump)
{
    // The fast style forks without re-running the program, so the child keeps dumpFd; the filter
    // lambda has no captures, so it reaches the descriptor through a static.
    GTEST_FLAG_SET(death_test_style, "fast");
    static int dumpFd = -1;
    dumpFd = memfd_create("crash-dump-fault", MFD_CLOEXEC);
    ASSERT_GE(dumpFd, 0);

    EXPECT_EXIT(
        {
            crash_test::disableCoreDumps();
            setUnhandledExceptionFilter([](ExceptionPointers* pointers) {
                writeCrashDump(dumpFd, pointers);
                // kExceptionExecuteHandler lets the fault go on to end the child, which the test
                // expects as death by SIGSEGV.
                return kExceptionExecuteHandler;
            });
            volatile uint64_t marker = kStackMarker;
            crash_test::writeToNullAddress();
            (void)marker;
        },
        ::testing::KilledBySignal(SIGSEGV), "");

    // The parent reads what the child wrote, since both share the one memfd.
    const std::vector<uint8_t> bytes = readAll(dumpFd);
    close(dumpFd);
    std::string error;
    const auto dump = readCrashDump(bytes.data(), bytes.size(), &error);
    ASSERT_TRUE(dump) << error;
    ASSERT_TRUE(dump->exception);
    EXPECT_EQ(dump->exception->code, kExceptionAccessViolation);
    ASSERT_EQ(dump->exception->parameterCount, 2u);
    // A write access at address 0, as done by the null write in the child.
    EXPECT_EQ(dump->exception->parameters[0], kAccessWrite);
    EXPECT_EQ(dump->exception->parameters[1], 0u);
    ASSERT_TRUE(dump->context);
    EXPECT_EQ(dump->context->rip, dump->exception->address);
    EXPECT_EQ(dump->context->faultAddress, 0u);
    // The fault's stack slice also starts kDumpRedZone below the faulting rsp and holds the marker
    // from the child's frame.
    EXPECT_EQ(dump->stackAddress, dump->context->rsp - kDumpRedZone);
    EXPECT_TRUE(stackHoldsMarker(*dump));
    EXPECT_EQ(dump->modules[0].path, executablePath());
}

} // namespace
} // namespace platform::crash
