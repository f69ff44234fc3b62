/*
 * Tests the adapter between the credentials record and a host prompt, and that a new credentials
 * record starts with three empty secure texts. A positional fake writes a distinct text into each
 * out argument, so the checks can tell which argument lands in which field of the record. Another
 * test checks that cancel reaches the host once, and that without a host the prompt reports
 * eNotInitialized and leaves the record empty.
 */
#include "sockets/JInet/Auth/JCredUiAdapter.h"

#include <gtest/gtest.h>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Auth/JUserCredentials.h"
#include "sockets/JInet/Interface/IJInetCredentialsAcquirer.h"
#include "tests/support/WideText.h"

namespace sockets::jinet::installertest {
namespace {

// A host prompt that writes a fixed text into each out argument by its position, so
// that a swapped argument shows up as a wrong text.
class PositionalAcquirer : public IJInetCredentialsAcquirer
{
public:
    int32 getServiceId() const override { return 300; }
    void acquireCredentials(QvResult& result, const QvChar* firstPrompt, const QvChar* secondPrompt,
                            QvString& secondText, QvString& thirdText, QvString& firstText, uint8& flag) override
    {
        // Records both prompt texts in the order they arrive.
        prompts = {qvtest::wide(firstPrompt), qvtest::wide(secondPrompt)};
        secondText = u"argument 4";
        thirdText = u"argument 5";
        firstText = u"argument 6";
        flag = 0;
        result = QvResult(QvError::eNoError);
    }
    void cancelAcquisition() override { ++cancelCount; }

    std::vector<std::u16string> prompts;
    int cancelCount = 0;
};

TEST(JCredUiAdapter, PromptPassesTheRecordsSecondThirdAndFirstTextInThatOrder)
{
    auto acquirer = std::make_shared<PositionalAcquirer>();
    JCredUiAdapter adapter(acquirer);
    JUserCredentials credentials;
    // The result starts as an error and the flag as 7, so the checks below show that the prompt
    // overwrote both.
    QvResult result(QvError::eSomeError);
    uint8 flag = 7;

    adapter.prompt(result, u"Proxy proxy:8080", u"Realm", credentials, flag);

    EXPECT_EQ(result.getCode(), QvError::eNoError);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(acquirer->prompts, (std::vector<std::u16string>{u"Proxy proxy:8080", u"Realm"}));
    // The host's fourth argument fills the second text, the fifth the third, and the sixth the
    // first.
    EXPECT_EQ(qvtest::wide(credentials.getSecond()), u"argument 4");
    EXPECT_EQ(qvtest::wide(credentials.getThird()), u"argument 5");
    EXPECT_EQ(qvtest::wide(credentials.getFirst()), u"argument 6");
}

TEST(JCredUiAdapter, CancelReachesTheHostAndAMissingPromptIsNotInitialized)
{
    auto acquirer = std::make_shared<PositionalAcquirer>();
    JCredUiAdapter(acquirer).cancel();
    EXPECT_EQ(acquirer->cancelCount, 1);

    JCredUiAdapter withoutHost(nullptr);
    JUserCredentials credentials;
    QvResult result;
    uint8 flag = 0;
    // Neither prompt nor cancel has a host to call here.
    withoutHost.prompt(result, u"a", u"b", credentials, flag);
    withoutHost.cancel();
    EXPECT_EQ(result.getCode(), QvError::eNotInitialized);
    // The record stays empty when there is no host.
    EXPECT_TRUE(credentials.getFirst().isEmpty());
}

TEST(JUserCredentials, TextsStartEmptyAndAreSecure)
{
    JUserCredentials credentials;
    for (const QvString* text : {&credentials.getFirst(), &credentials.getSecond(), &credentials.getThird()}) {
        EXPECT_TRUE(text->isEmpty());
        EXPECT_TRUE(text->isSecure());
    }
}

} // namespace
} // namespace sockets::jinet::installertest
