#include <gtest/gtest.h>

#include "tests/support/WideText.h"
#include "wizard/app/CKVLWizardProductAgent.h"
#include "wizard/app/WizardEntry.h"
#include "wizard/lib/Config/WizardConfig.h"

namespace wizard_entry_exit_code_test {
namespace {

TEST(WizardEntryExitCodeTest, FinalCodesBecomeExitCodesAndEightBitStatuses)
{
    struct Case
    {
        int32 code;
        int32 exitCode;
        int status;
    };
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

TEST(CKVLWizardProductAgentTest, NamesTheProductAndHasNoBuilderYet)
{
    CKVLWizardProductAgent agent;
    QvString name;
    agent.getShortName(name);
    EXPECT_EQ(qvtest::utf8(name), "KVL");
    agent.getLongName(name);
    EXPECT_EQ(qvtest::utf8(name), "Tessarin");

    std::shared_ptr<ITestSequenceBuilder> builder;
    const QvResult created = agent.createTestSequenceBuilder(builder);
    EXPECT_EQ(created.getCode(), QvError::eNotImplemented);
    EXPECT_NE(qvtest::message(created).find("KVLWizardProductAgent"), std::string::npos) << qvtest::message(created);
    EXPECT_FALSE(builder);
}

TEST(CKVLWizardProductAgentTest, DefaultConfigIsTheProductDefaults)
{
    CKVLWizardProductAgent agent;
    QvContainer container;
    ASSERT_EQ(agent.setDefaultConfig(container).getCode(), QvError::eNoError);
    EXPECT_EQ(container.getMemberCount(), 13u);
    WizardConfig config(container);
    EXPECT_EQ(config.getTimeoutMs(), 300000);
    EXPECT_TRUE(config.hasWizConfig());
}

} // namespace
} // namespace wizard_entry_exit_code_test
