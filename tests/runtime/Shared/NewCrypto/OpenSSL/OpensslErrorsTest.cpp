/*
 * Tests how OpenSSL's error queue is turned into a QvResult: checkOpensslCall treats any answer
 * but 1 as failure, and appendOpensslErrors adds one line per queued entry to a failed result, in
 * queue order, and empties the queue. Entries are raised with ERR_raise, and the fixture clears
 * the thread's queue around each test so that nothing leaks between them.
 */
#include "runtime/Shared/NewCrypto/OpenSSL/OpensslErrors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include "tests/support/WideText.h"

namespace {

using brqcrypto::openssl::appendOpensslErrors;
using brqcrypto::openssl::checkOpensslCall;

class OpensslErrorsTest : public ::testing::Test
{
protected:
    void SetUp() override { ERR_clear_error(); }
    void TearDown() override { ERR_clear_error(); }
};

// Formats a code as lowercase hex without prefix or padding, which is the form the messages are
// matched against.
std::string hexCode(unsigned long code)
{
    char text[32];
    std::snprintf(text, sizeof text, "%lx", code);
    return text;
}

TEST_F(OpensslErrorsTest, FailedCallAppendsOneLinePerQueuedEntryInQueueOrderAndEmptiesTheQueue)
{
    ERR_raise(ERR_LIB_BN, BN_R_DIV_BY_ZERO);
    const unsigned long first = ERR_peek_last_error();
    ERR_raise(ERR_LIB_EVP, EVP_R_BAD_DECRYPT);
    const unsigned long second = ERR_peek_last_error();

    // 0 is a failing answer, so both queued entries are drained into the message.
    const QvResult result = checkOpensslCall(0);

    EXPECT_EQ(result.getCode(), QvError::eSomeError);
    const std::string message = qvtest::message(result);
    const std::string firstLine = "OpenSSL error code " + hexCode(first) + " in ";
    const std::string secondLine = "\n\tOpenSSL error code " + hexCode(second) + " in ";
    const std::size_t firstAt = message.find(firstLine);
    const std::size_t secondAt = message.find(secondLine);
    // The first entry starts the message, and each later entry follows on a new tab-indented line.
    ASSERT_EQ(firstAt, 0u) << message;
    ASSERT_NE(secondAt, std::string::npos) << message;
    EXPECT_NE(message.find(" line ", firstAt), std::string::npos);
    EXPECT_NE(message.find(" : error:", firstAt), std::string::npos);
    EXPECT_NE(message.find("div by zero"), std::string::npos) << message;
    EXPECT_NE(message.find("bad decrypt", secondAt), std::string::npos) << message;
    EXPECT_EQ(ERR_peek_error(), 0u);
}

TEST_F(OpensslErrorsTest, AnEntryWithTextDataShowsDataAndMessage)
{
    ERR_raise_data(ERR_LIB_EVP, EVP_R_BAD_DECRYPT, "context %d", 42);
    const QvResult result = appendOpensslErrors(QvResult(QvError::eSomeError));
    const std::string message = qvtest::message(result);
    // An entry raised with data shows that data before the library's own text, and the closing '>'
    // ends the message.
    EXPECT_NE(message.find(" : Error data <context 42> : Message <error:"), std::string::npos) << message;
    EXPECT_EQ(message.back(), '>');
}

TEST_F(OpensslErrorsTest, SuccessLeavesTheQueueAlone)
{
    ERR_raise(ERR_LIB_BN, BN_R_DIV_BY_ZERO);
    // A successful result gains no text, and the queued entry stays, as the later peeks show.
    const QvResult result = appendOpensslErrors(QvResult(QvError::eNoError));
    EXPECT_EQ(result.getCode(), QvError::eNoError);
    EXPECT_STREQ(qvtest::message(result).c_str(), "");
    EXPECT_NE(ERR_peek_error(), 0u);

    const QvResult ok = checkOpensslCall(1);
    EXPECT_EQ(ok.getCode(), QvError::eNoError);
    EXPECT_NE(ERR_peek_error(), 0u);
}

TEST_F(OpensslErrorsTest, AnyAnswerOtherThanOneIsAFailureEvenWithAnEmptyQueue)
{
    // With an empty queue, a failure carries no text; 2 counts as failure just like 0 or -1.
    for (const int32 answer : {0, -1, 2}) {
        const QvResult result = checkOpensslCall(answer);
        EXPECT_EQ(result.getCode(), QvError::eSomeError) << answer;
        EXPECT_STREQ(qvtest::message(result).c_str(), "") << answer;
    }
}

TEST_F(OpensslErrorsTest, KeepsTheMessageThatWasThere)
{
    ERR_raise(ERR_LIB_BN, BN_R_DIV_BY_ZERO);
    const QvResult result = appendOpensslErrors(QvResult(QvError::eBadParameter, u"first line"));
    EXPECT_EQ(result.getCode(), QvError::eBadParameter);
    // The existing text stays first, and the OpenSSL lines follow it after a newline and a tab.
    EXPECT_EQ(qvtest::message(result).rfind("first line\n\tOpenSSL error code ", 0), 0u);
}

} // namespace
