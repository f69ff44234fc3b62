/*
 * Checks how a POSIX signal and its si_code become an exception code, and how translateSignal
 * fills an ExceptionRecord and ThreadContext from a siginfo_t and ucontext_t. The fixture keeps
 * one signal context whose instruction, stack and frame pointers are fixed. deliver writes the
 * trap number, error code and fault address into that context before each translation. The same
 * record and context are reused, so every call must overwrite them.
 */
#include "platform/crash/SignalExceptionMap.h"

#include <gtest/gtest.h>

namespace platform::crash {
namespace {

TEST(SignalExceptionMapTest, MapsSignalAndCodeToExceptionCode)
{
    struct Case
    {
        int signalNumber;
        int signalCode;
        uint32_t expected;
    };
    // Some signals map to one code whatever their si_code, SI_USER included; others split by
    // si_code; SIGINT and SIGTERM map to 0.
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0xC0000005},  {SIGSEGV, SEGV_ACCERR, 0xC0000005},
        {SIGSEGV, SI_USER, 0xC0000005},      {SIGBUS, BUS_ADRALN, 0x80000002},
        {SIGBUS, BUS_ADRERR, 0xC0000006},    {SIGBUS, BUS_OBJERR, 0xC0000006},
        {SIGILL, ILL_ILLOPC, 0xC000001D},    {SIGILL, ILL_ILLOPN, 0xC000001D},
        {SIGILL, ILL_PRVOPC, 0xC0000096},    {SIGILL, ILL_PRVREG, 0xC0000096},
        {SIGFPE, FPE_INTDIV, 0xC0000094},    {SIGFPE, FPE_INTOVF, 0xC0000095},
        {SIGFPE, FPE_FLTDIV, 0xC000008E},    {SIGFPE, FPE_FLTOVF, 0xC0000091},
        {SIGFPE, FPE_FLTUND, 0xC0000093},    {SIGFPE, FPE_FLTRES, 0xC000008F},
        {SIGFPE, FPE_FLTINV, 0xC0000090},    {SIGFPE, FPE_FLTSUB, 0xC000008C},
        {SIGFPE, SI_USER, 0xC0000090},       {SIGTRAP, TRAP_BRKPT, 0x80000003},
        {SIGTRAP, SI_KERNEL, 0x80000003},    {SIGTRAP, TRAP_TRACE, 0x80000004},
        {SIGABRT, SI_TKILL, 0x40000015},     {SIGINT, SI_USER, 0},
        {SIGTERM, SI_USER, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exceptionCodeForSignal(c.signalNumber, c.signalCode), c.expected)
            << "signal " << c.signalNumber << " code " << c.signalCode;
    }
}

class TranslateSignalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _signalContext.uc_mcontext.gregs[REG_RIP] = 0x401234;
        _signalContext.uc_mcontext.gregs[REG_RSP] = 0x7ff000;
        _signalContext.uc_mcontext.gregs[REG_RBP] = 0x7ff100;
    }

    // An empty StackBounds is passed when a test does not care about stack overflow; guard is the
    // guard size used for that check.
    void deliver(int signalNumber, int signalCode, uintptr_t faultAddress, uint64_t trap, uint64_t errorCode,
                 const StackBounds& stack = {}, size_t guard = 0)
    {
        siginfo_t info{};
        info.si_signo = signalNumber;
        info.si_code = signalCode;
        info.si_addr = reinterpret_cast<void*>(faultAddress);
        _signalContext.uc_mcontext.gregs[REG_TRAPNO] = static_cast<greg_t>(trap);
        _signalContext.uc_mcontext.gregs[REG_ERR] = static_cast<greg_t>(errorCode);
        // The fault address goes both into si_addr and into the CR2 slot of the context.
        _signalContext.uc_mcontext.gregs[REG_CR2] = static_cast<greg_t>(faultAddress);
        translateSignal(signalNumber, info, _signalContext, stack, guard, record, context);
    }

    ucontext_t _signalContext{};
    ExceptionRecord record;
    ThreadContext context;
};

TEST_F(TranslateSignalTest, PageFaultGivesAccessKindAndAddress)
{
    struct Case
    {
        uint64_t errorCode;
        uintptr_t access;
    };
    // Page-fault error code bits: 0x1 present, 0x2 write, 0x4 user, 0x10 fetch.
    const Case cases[] = {{0x4, kAccessRead}, {0x5, kAccessRead}, {0x6, kAccessWrite},
                          {0x7, kAccessWrite}, {0x14, kAccessExecute}, {0x15, kAccessExecute}};
    // For example 0x6 sets write and user, so the access is a write; 0x14 sets fetch and user, so
    // it is an execute; 0x4 alone is a read.
    for (const Case& c : cases) {
        // Trap 14 with the error code under test; the fault address 0x10 must come back in
        // parameters[1].
        deliver(SIGSEGV, SEGV_MAPERR, 0x10, 14, c.errorCode);
        EXPECT_EQ(record.code, kExceptionAccessViolation);
        // record.address is the faulting instruction, the preset RIP, not the fault address.
        EXPECT_EQ(record.address, 0x401234u);
        EXPECT_EQ(record.flags, 0u);
        ASSERT_EQ(record.parameterCount, 2u);
        EXPECT_EQ(record.parameters[0], c.access) << "error code " << c.errorCode;
        EXPECT_EQ(record.parameters[1], 0x10u);
    }
    EXPECT_EQ(context.rip, 0x401234u);
    EXPECT_EQ(context.rsp, 0x7ff000u);
    EXPECT_EQ(context.rbp, 0x7ff100u);
    EXPECT_EQ(context.faultAddress, 0x10u);
}

TEST_F(TranslateSignalTest, GeneralProtectionFaultCountsAsRead)
{
    // Trap 13 with SI_KERNEL and no address still carries two parameters, with the access reported
    // as a read.
    deliver(SIGSEGV, SI_KERNEL, 0, 13, 0);
    EXPECT_EQ(record.code, kExceptionAccessViolation);
    ASSERT_EQ(record.parameterCount, 2u);
    EXPECT_EQ(record.parameters[0], kAccessRead);
}

TEST_F(TranslateSignalTest, SignalSentByAProcessCarriesNoParameters)
{
    // SI_USER and SI_TKILL mean another process or thread sent the signal, so there is no fault
    // address to report.
    deliver(SIGSEGV, SI_USER, 0, 0, 0);
    EXPECT_EQ(record.code, kExceptionAccessViolation);
    EXPECT_EQ(record.parameterCount, 0u);
    deliver(SIGBUS, SI_TKILL, 0, 0, 0);
    EXPECT_EQ(record.code, kExceptionInPageError);
    EXPECT_EQ(record.parameterCount, 0u);
}

TEST_F(TranslateSignalTest, InPageErrorCarriesTheAccess)
{
    deliver(SIGBUS, BUS_ADRERR, 0x5000, 14, 0x4);
    EXPECT_EQ(record.code, kExceptionInPageError);
    ASSERT_EQ(record.parameterCount, 2u);
    EXPECT_EQ(record.parameters[0], kAccessRead);
    EXPECT_EQ(record.parameters[1], 0x5000u);
}

TEST_F(TranslateSignalTest, FaultJustBelowTheStackIsAStackOverflow)
{
    const StackBounds stack{0x100000, 0x200000};
    const size_t guard = 0x1000;
    struct Case
    {
        uintptr_t faultAddress;
        uint32_t expected;
    };
    // With low bound 0x100000 and guard 0x1000, the cases bracket the overflow range: 0x100000 -
    // 0x1000 - kStackOverflowReach is still an overflow, one byte lower is not, 0x100010 inside
    // the guard is, and 0x101000 is a plain access violation.
    const Case cases[] = {
        {0x100000 - 8, kExceptionStackOverflow},
        {0x100000 - guard - kStackOverflowReach, kExceptionStackOverflow},
        {0x100000 - guard - kStackOverflowReach - 1, kExceptionAccessViolation},
        {0x100000 + 0x10, kExceptionStackOverflow}, // guard counted into the stack
        {0x100000 + guard, kExceptionAccessViolation},
        {0x10, kExceptionAccessViolation},
    };
    for (const Case& c : cases) {
        deliver(SIGSEGV, SEGV_ACCERR, c.faultAddress, 14, 0x6, stack, guard);
        EXPECT_EQ(record.code, c.expected) << std::hex << c.faultAddress;
        EXPECT_EQ(record.parameterCount, 2u);
    }
    // Without stack bounds the same address below the stack is an ordinary access violation.
    deliver(SIGSEGV, SEGV_ACCERR, 0x100000 - 8, 14, 0x6); // bounds unknown
    EXPECT_EQ(record.code, kExceptionAccessViolation);
}

TEST_F(TranslateSignalTest, AbortCannotBeContinued)
{
    // Abort is the only case here that sets flags; the page-fault cases expect 0.
    deliver(SIGABRT, SI_TKILL, 0, 0, 0);
    EXPECT_EQ(record.code, kExceptionFatalAppExit);
    EXPECT_EQ(record.flags, kExceptionNoncontinuable);
    EXPECT_EQ(record.parameterCount, 0u);
}

TEST_F(TranslateSignalTest, ContextRoundTripsThroughTheSignalContext)
{
    deliver(SIGTRAP, SI_KERNEL, 0, 3, 0);
    // Advancing rip by 2 and changing two registers, then writing back and reading again, must
    // give 0x401236 and keep rsp at 0x7ff000.
    context.rip += 2;
    context.rax = 0x1122334455667788;
    context.r15 = 42;
    applyContextToSignal(context, _signalContext);
    ThreadContext reread;
    contextFromSignal(_signalContext, reread);
    EXPECT_EQ(reread.rip, 0x401236u);
    EXPECT_EQ(reread.rax, 0x1122334455667788u);
    EXPECT_EQ(reread.r15, 42u);
    EXPECT_EQ(reread.rsp, 0x7ff000u);
}

} // namespace
} // namespace platform::crash
