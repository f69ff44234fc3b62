/*
 * Checks how a run's final result code becomes the process exit code and then the eight-bit status
 * a parent process sees. It also checks that the product agent gives its short and long names and
 * allows only one test-sequence builder per process. The last check is that the agent's default
 * configuration fills the expected members.
 */
#include <gtest/gtest.h>

#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/WideText.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/app/WizardEntry.h"
#include "wizard/lib/Config/WizardConfig.h"
#include "wizard/lib/Scenario/ITestSequenceBuilder.h"

namespace wizard_entry_exit_code_test {
namespace {

TEST(WizardEntryExitCodeTest, FinalCodesBecomeExitCodesAndEightBitStatuses)
{
    // One final code, the exit code that exitCodeOf gives for it, and the status that
    // processExitStatus keeps of that exit code.
    struct Case
    {
        int32 code;
        int32 exitCode;
        int status;
    };
    // The status is the low byte of the exit code. For eYes, 1001 - 3*256 = 233. For 2048 the low
    // byte is 0, which would read as success, so the status becomes 1. Codes 0 and 259 already map
    // to exit code 1. An exit code of -1 keeps 0xFF, which is 255.
    const Case cases[] = {
        {QvError::eNoError, 0, 0},           {0, 1, 1},
        {259, 1, 1},                         {QvStatus::eYes, 1001, 233},
        {QvStatus::eNo, 1000, 232},          {QvError::ePreconditionFailed, 2021, 229},
        {QvThreadError::eCanceled, 3006, 190}, {2048, 2048, 1},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.code);
        EXPECT_EQ(exitCodeOf(QvResult(entry.code)), entry.exitCode);
        EXPECT_EQ(processExitStatus(entry.exitCode), entry.status);
    }
    // The runtime failing to start.
    EXPECT_EQ(processExitStatus(-1), 255);
}

TEST(CKVLWizardProductAgentTest, NamesTheProductAndMakesTheOneBuilder)
{
    // The agent is built while a temporary registry root is in place for the test.
    qvtest::TemporaryRegistryRoot registry;
    CKVLWizardProductAgent agent;
    QvString name;
    agent.getShortName(name);
    EXPECT_EQ(qvtest::utf8(name), "KVL");
    agent.getLongName(name);
    EXPECT_EQ(qvtest::utf8(name), "Tessarin");

    std::shared_ptr<ITestSequenceBuilder> builder;
    ASSERT_EQ(agent.createTestSequenceBuilder(builder).getCode(), QvError::eNoError);
    EXPECT_TRUE(builder);

    // One builder per process: a second answers eExists with the agent's context.
    std::shared_ptr<ITestSequenceBuilder> second;
    const QvResult created = agent.createTestSequenceBuilder(second);
    EXPECT_EQ(created.getCode(), QvError::eExists);
    EXPECT_NE(qvtest::message(created).find("KVLWizardProductAgent"), std::string::npos) << qvtest::message(created);
    EXPECT_NE(qvtest::message(created).find("A builder for KVL already exists"), std::string::npos);
    EXPECT_FALSE(second);
}

TEST(CKVLWizardProductAgentTest, DefaultConfigIsTheProductDefaults)
{
    CKVLWizardProductAgent agent;
    QvContainer container;
    ASSERT_EQ(agent.setDefaultConfig(container).getCode(), QvError::eNoError);
    // The product defaults fill 13 top-level members. Their run timeout is 300000 ms, which is
    // five minutes.
    EXPECT_EQ(container.getMemberCount(), 13u);
    WizardConfig config(container);
    EXPECT_EQ(config.getTimeoutMs(), 300000);
    EXPECT_TRUE(config.hasWizConfig());
}

} // namespace
} // namespace wizard_entry_exit_code_test
