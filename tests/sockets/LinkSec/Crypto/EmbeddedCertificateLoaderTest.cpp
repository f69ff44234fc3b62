/*
 * Tests which built-in trusted set the embedded certificate loader loads, live or test, as chosen
 * by an explicit policy or the process-wide one. It also covers what reload does before and after
 * a first load, how a failing policy is passed up, and what the loader logs. textOf and logged
 * read the loader's store and a log capture, so each test compares exact text and exact log
 * records.
 */
#include "sockets/LinkSec/Crypto/EmbeddedCertificateLoader.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/LinkSec/Crypto/ProcessCertificatePolicy.h"
#include "sockets/LinkSec/Crypto/SimpleCertificatePolicy.h"
#include "sockets/LinkSec/Stream/Certs/CTrustedCertsData.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WideText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace comm::crypto {
namespace {

std::string textOf(QvMemStore& store)
{
    // The size comes from the store, so no terminator is needed.
    return std::string(reinterpret_cast<const char*>(store.getData()), store.getSize());
}

bool logged(const qvtest::LogCapture& capture, int level, const std::u16string& message)
{
    for (const qvtest::LoggedRecord& record : capture.records()) {
        // A record must match both the level and the whole message.
        if (record.level == level && record.message == message)
            return true;
    }
    return false;
}

TEST(EmbeddedCertificateLoader, DefaultLoadIsTheLiveSet)
{
    EmbeddedCertificateLoader loader;
    qvtest::LogCapture capture;
    const QvResult result = loader.loadDefault();
    ASSERT_EQ(result.getCode(), QvError::eNoError) << qvtest::message(result);
    EXPECT_TRUE(loader.isLive());
    EXPECT_FALSE(loader.isTest());
    EXPECT_EQ(textOf(loader.getTrustedCerts()), linksec::stream::certs::kLiveTrustedCerts);
    EXPECT_EQ(loader.getTrustedCerts().getSize(), std::strlen(linksec::stream::certs::kLiveTrustedCerts));
    // The embedded loader loads no identity, only trusted certificates.
    EXPECT_EQ(loader.getIdentity().getSize(), 0u);
    EXPECT_TRUE(logged(capture, 1, u"AbstractCertificateLoader::_load: loaded live certificates"));
}

TEST(EmbeddedCertificateLoader, PolicyFlagZeroLoadsTheTestSetAndReloadKeepsIt)
{
    EmbeddedCertificateLoader loader;
    SimpleCertificatePolicy testSet(0);
    ASSERT_EQ(loader.load(testSet).getCode(), QvError::eNoError);
    EXPECT_TRUE(loader.isTest());
    EXPECT_FALSE(loader.isLive());
    EXPECT_EQ(textOf(loader.getTrustedCerts()), linksec::stream::certs::kTestTrustedCerts);

    qvtest::LogCapture capture;
    // reload repeats the last load, so the loader stays on the test set and logs it again.
    ASSERT_EQ(loader.reload().getCode(), QvError::eNoError);
    EXPECT_TRUE(loader.isTest());
    EXPECT_EQ(textOf(loader.getTrustedCerts()), linksec::stream::certs::kTestTrustedCerts);
    EXPECT_TRUE(logged(capture, 1, u"AbstractCertificateLoader::_load: loaded test certificates"));

    // A live load replaces the text; it never grows by appending.
    ASSERT_EQ(loader.loadDefault().getCode(), QvError::eNoError);
    EXPECT_EQ(textOf(loader.getTrustedCerts()), linksec::stream::certs::kLiveTrustedCerts);
}

TEST(EmbeddedCertificateLoader, ReloadBeforeAnyLoadFailsSilently)
{
    EmbeddedCertificateLoader loader;
    qvtest::LogCapture capture;
    const QvResult result = loader.reload();
    EXPECT_EQ(result.getCode(), QvError::eBadStatus);
    // Nothing is logged for this failure, and neither set counts as loaded.
    EXPECT_TRUE(capture.records().empty());
    EXPECT_FALSE(loader.isLive());
    EXPECT_FALSE(loader.isTest());
}

// The default load follows the process-wide policy: none loads the live set,
// one answering eNo the test set.
TEST(EmbeddedCertificateLoader, DefaultLoadFollowsTheProcessPolicy)
{
    struct Row
    {
        std::shared_ptr<ICertificatePolicy> policy;
        const char* expected;
        bool test;
    };
    const Row rows[] = {
        {nullptr, linksec::stream::certs::kLiveTrustedCerts, false},
        {std::make_shared<SimpleCertificatePolicy>(0), linksec::stream::certs::kTestTrustedCerts, true},
        {std::make_shared<SimpleCertificatePolicy>(1), linksec::stream::certs::kLiveTrustedCerts, false},
    };
    for (const Row& row : rows) {
        // setProcessCertificatePolicy returns the policy it replaced.
        const auto former = setProcessCertificatePolicy(row.policy);
        EmbeddedCertificateLoader loader;
        const QvResult loaded = loader.loadDefault();
        // Restored before the ASSERT below, which returns from the test on failure and would
        // otherwise leave the row's policy in force for later tests.
        setProcessCertificatePolicy(former);
        ASSERT_EQ(loaded.getCode(), QvError::eNoError) << qvtest::message(loaded);
        EXPECT_EQ(loader.isTest(), row.test);
        EXPECT_EQ(loader.isLive(), !row.test);
        EXPECT_EQ(textOf(loader.getTrustedCerts()), row.expected);
    }
    // Every row restored what it replaced, so no process policy remains.
    EXPECT_EQ(processCertificatePolicy(), nullptr);
}

class FailingPolicy : public ICertificatePolicy
{
public:
    // Every check refuses, so no set can be chosen.
    QvResult check() override { return QvResult(QvError::eNoAccess); }
};

TEST(EmbeddedCertificateLoader, FailingPolicyIsPassedUp)
{
    EmbeddedCertificateLoader loader;
    FailingPolicy policy;
    EXPECT_EQ(loader.load(policy).getCode(), QvError::eNoAccess);
    // A refused load leaves the store empty and no set marked live.
    EXPECT_FALSE(loader.isLive());
    EXPECT_EQ(loader.getTrustedCerts().getSize(), 0u);
}

} // namespace
} // namespace comm::crypto
