/*
 * Checks QV_CONTRACT through checkPositive. A condition that holds logs nothing. A failing one
 * logs one level-6 line naming the function and the lower-cased file, then raises 0xE000000A,
 * which ContractTrap turns into a catchable ContractViolation. The two death tests cover the paths
 * without a trap: a raise handler that returns still ends the child, and with no crash handler the
 * process dies by SIGABRT.
 */
#include "runtime/Shared/Debugging/QvContract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/ContractTrap.h"
#include "tests/support/LogCapture.h"
#include "tests/support/StderrLogForwarder.h"
#include "tests/support/WideText.h"

namespace {

void checkPositive(int value)
{
    QV_CONTRACT(value > 0);
}

TEST(QvContractTest, AViolationLogsTheAssertionAndRaises0xE000000A)
{
    qvtest::LogCapture log;
    qvtest::ContractTrap trap;
    checkPositive(1);
    EXPECT_TRUE(log.records().empty());
    try {
        checkPositive(0);
        FAIL() << "the contract check returned";
    } catch (const qvtest::ContractViolation& violation) {
        EXPECT_EQ(violation.exceptionCode(), 0xE000000Au);
    }
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].level, 6);
    EXPECT_THAT(qvtest::utf8(log.records()[0].message.c_str()),
                ::testing::MatchesRegex("Assertion failure at checkPositive, qvcontracttest\\.cpp:[0-9]+"));
}

// Ignores the code and returns, so QV_CONTRACT must end the process by itself once the handler
// comes back.
void returningRaiser(uint32)
{
}

class QvContractDeathTest : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(QvContractDeathTest, ARaiserThatReturnsStillEndsTheProcess)
{
    EXPECT_DEATH(
        {
            qvtest::StderrLog log;
            QvContract::setRaiseHandler(returningRaiser);
            checkPositive(-1);
        },
        "Assertion failure at checkPositive");
}

TEST_F(QvContractDeathTest, WithoutACrashHandlerTheExceptionEndsTheProcessByAbort)
{
    EXPECT_EXIT(
        {
            qvtest::StderrLog log;
            checkPositive(-1);
        },
        ::testing::KilledBySignal(SIGABRT), "C: .*Assertion failure at checkPositive");
}

} // namespace
