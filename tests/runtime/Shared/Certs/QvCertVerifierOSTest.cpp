/*
 * Tests QvCertVerifierOS against certificates made once per process: a root CA, an intermediate
 * under it, leaves for an exact name, a wildcard name and an intermediate-issued name, an expired
 * leaf, and one made with no issuer. The fixture points the machine and user certificate stores at
 * fresh temporary folders through QV_CERT_STORE_MACHINE and QV_CERT_STORE_USER. Before each test
 * it installs the root in the machine folder. verify() creates a verifier for a chain and store
 * policy and checks one DER certificate against a host name, with any extra certificates from the
 * peer. Cases cover host name matching, chain and expiry failures, store selection and bad input.
 */
#include "runtime/Shared/Certs/QvCertVerifierOS.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/WideText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qvtest::CertificateRequest;
using qvtest::daysFromNow;
using qvtest::makeCertificate;
using qvtest::TestCertificate;

struct TestPki {
    TestCertificate root = makeCertificate(
        CertificateRequest().commonName("Verifier Test Root").certificateAuthority().validity(daysFromNow(-30), daysFromNow(365)));
    TestCertificate intermediate = makeCertificate(
        CertificateRequest().commonName("Verifier Test Intermediate").certificateAuthority(0).validity(daysFromNow(-30), daysFromNow(365)),
        &root);
    TestCertificate exact = makeCertificate(CertificateRequest().commonName("a.b.c"), &root);
    TestCertificate wildcard = makeCertificate(CertificateRequest().commonName("*.b.c"), &root);
    TestCertificate viaIntermediate = makeCertificate(CertificateRequest().commonName("i.b.c"), &intermediate);
    TestCertificate expired =
        makeCertificate(CertificateRequest().commonName("old.b.c").validity(daysFromNow(-10), daysFromNow(-1)), &root);
    // Same name as exact, but made without an issuer, so only its chain differs.
    TestCertificate untrusted = makeCertificate(CertificateRequest().commonName("a.b.c"));
};

const TestPki& pki()
{
    // A function-local static: the certificates are made once, on first use, and shared by every
    // test.
    static const TestPki instance;
    return instance;
}

QvMemBlock blockOf(const TestCertificate& certificate)
{
    const std::vector<std::uint8_t> der = certificate.der();
    return QvMemBlock(der.data(), static_cast<uint32>(der.size()));
}

class QvCertVerifierOSTest : public ::testing::Test {
protected:
    // Members are built before SetUp runs, so the store variables already point at the temporary
    // folders when the root goes into the machine folder.
    void SetUp() override { qvtest::installInCaFolder(_machine.path(), pki().root); }

    QvResult verify(int32 chainPolicy, int32 storePolicy, const TestCertificate& certificate, const char16_t* host,
                    const std::vector<QvMemBlock>& additional = {})
    {
        std::shared_ptr<QvCertVerifierOS> verifier;
        const QvResult created = QvCertVerifierOS::create(chainPolicy, storePolicy, verifier);
        EXPECT_TRUE(created.succeeded()) << qvtest::message(created);
        QvMemBlock der = blockOf(certificate);
        const QvMemReader reader(der);
        // The host is wrapped in a QvString; additional carries peer certificates beyond the leaf.
        return verifier->verify(reader, QvString(host), additional);
    }

    QvResult verifySsl(const TestCertificate& certificate, const char16_t* host,
                       const std::vector<QvMemBlock>& additional = {})
    {
        // SSL chain policy with all stores, the pair most of these tests use.
        return verify(QvCertVerifierOS::eCertPolicySSL, QvCertVerifierOS::eCertStoreAll, certificate, host, additional);
    }

    qvtest::TemporaryFolder _machine;
    qvtest::TemporaryFolder _user;
    // Declared after the folders whose paths they read, because members are built in declaration
    // order.
    qvtest::ScopedEnvironmentVariable _machineVariable{"QV_CERT_STORE_MACHINE", _machine.path().string()};
    qvtest::ScopedEnvironmentVariable _userVariable{"QV_CERT_STORE_USER", _user.path().string()};
};

TEST(QvCertVerifierOSCreate, RejectsUnknownPolicies)
{
    std::shared_ptr<QvCertVerifierOS> verifier;
    // Each rejected create reports eBadParameter with the failed parameter check in its message.
    for (int32 chainPolicy : {3, 5, -1}) {
        const QvResult result = QvCertVerifierOS::create(chainPolicy, QvCertVerifierOS::eCertStoreAll, verifier);
        EXPECT_EQ(result.getCode(), QvError::eBadParameter);
        EXPECT_NE(qvtest::message(result).find("Parameter check \"certChainPolicy == eCertPolicyNone"), std::string::npos);
    }
    for (int32 storePolicy : {3, 5, 6, 8}) {
        const QvResult result = QvCertVerifierOS::create(QvCertVerifierOS::eCertPolicySSL, storePolicy, verifier);
        EXPECT_EQ(result.getCode(), QvError::eBadParameter);
        EXPECT_NE(qvtest::message(result).find("certStorePolicy == eCertStoreNone"), std::string::npos);
    }
    // No failed create set verifier; the accepted policy pair below does.
    EXPECT_EQ(verifier, nullptr);
    EXPECT_TRUE(QvCertVerifierOS::create(QvCertVerifierOS::eCertPolicyCRL, QvCertVerifierOS::eCertStoreNone, verifier)
                    .succeeded());
    ASSERT_NE(verifier, nullptr);
}

TEST_F(QvCertVerifierOSTest, HostNames)
{
    struct Case {
        const TestCertificate& certificate;
        const char16_t* host;
        bool accepted;
    };
    // Names match regardless of case. The wildcard covers exactly one leading label, so x.y.b.c
    // and b.c fail, ".b.c" with its empty label fails, and the literal "*.b.c" passes.
    const Case cases[] = {
        {pki().exact, u"a.b.c", true},     {pki().exact, u"A.B.C", true},     {pki().exact, u"x.b.c", false},
        {pki().wildcard, u"a.b.c", true},  {pki().wildcard, u"x.y.b.c", false}, {pki().wildcard, u"b.c", false},
        {pki().wildcard, u"*.b.c", true},  {pki().wildcard, u".b.c", false},
    };
    for (const Case& c : cases) {
        const QvResult result = verifySsl(c.certificate, c.host);
        EXPECT_EQ(result.getCode(), c.accepted ? QvError::eNoError : QvSecurityError::eBadCertificate)
            << qvtest::utf8(c.host) << ": " << qvtest::message(result);
        if (!c.accepted) {
            EXPECT_NE(qvtest::message(result).find("BadCertificate. Common Name mismatch. Error code 0x"),
                      std::string::npos);
        }
    }
}

TEST_F(QvCertVerifierOSTest, EmptyHostStillVerifiesTheChain)
{
    // An empty host skips the name check but not the chain check: the untrusted certificate still
    // fails with the chain message.
    EXPECT_EQ(verifySsl(pki().exact, u"").getCode(), QvError::eNoError);
    const QvResult untrusted = verifySsl(pki().untrusted, u"");
    EXPECT_EQ(untrusted.getCode(), QvSecurityError::eBadCertificate);
    EXPECT_NE(qvtest::message(untrusted).find("Certificate chain is invalid.Policy status code 0x800B0109 . Ref "),
              std::string::npos)
        << qvtest::message(untrusted);
}

TEST_F(QvCertVerifierOSTest, ExpiredCertificate)
{
    const QvResult result = verifySsl(pki().expired, u"old.b.c");
    EXPECT_EQ(result.getCode(), QvSecurityError::eBadCertificate);
    EXPECT_NE(qvtest::message(result).find("Certificate has expired. Policy status code 0x800B0101 . Ref "),
              std::string::npos)
        << qvtest::message(result);
}

TEST_F(QvCertVerifierOSTest, IntermediatesFromThePeerEvenTwice)
{
    // Only the root is installed, so without the intermediate from the peer the chain fails;
    // sending the intermediate twice still verifies.
    EXPECT_EQ(verifySsl(pki().viaIntermediate, u"i.b.c").getCode(), QvSecurityError::eBadCertificate);
    const std::vector<QvMemBlock> twice{blockOf(pki().intermediate), blockOf(pki().intermediate)};
    const QvResult result = verifySsl(pki().viaIntermediate, u"i.b.c", twice);
    EXPECT_EQ(result.getCode(), QvError::eNoError) << qvtest::message(result);
}

TEST_F(QvCertVerifierOSTest, StorePolicySelectsTheEngines)
{
    // The root only in the user store: the machine-only policies fail, the
    // user and all policies pass.
    qvtest::TemporaryFolder emptyMachine;
    // Overrides the fixture's machine variable with an empty folder for the scope of this test
    // only.
    qvtest::ScopedEnvironmentVariable machine("QV_CERT_STORE_MACHINE", emptyMachine.path().string());
    qvtest::installInCaFolder(_user.path(), pki().root);
    struct Case {
        int32 storePolicy;
        bool accepted;
    };
    for (const Case c : {Case{QvCertVerifierOS::eCertStoreRoot, false}, Case{QvCertVerifierOS::eCertStoreSystem, false},
                         Case{QvCertVerifierOS::eCertStoreUser, true}, Case{QvCertVerifierOS::eCertStoreAll, true}}) {
        const QvResult result = verify(QvCertVerifierOS::eCertPolicyBasic, c.storePolicy, pki().exact, u"a.b.c");
        EXPECT_EQ(result.succeeded(), c.accepted) << c.storePolicy << ": " << qvtest::message(result);
    }

    // The None store policy fails the certificate with eBadCertificate and an empty message.
    const QvResult none = verify(QvCertVerifierOS::eCertPolicySSL, QvCertVerifierOS::eCertStoreNone, pki().exact, u"a.b.c");
    EXPECT_EQ(none.getCode(), QvSecurityError::eBadCertificate);
    EXPECT_EQ(qvtest::message(none), "");
}

TEST_F(QvCertVerifierOSTest, UnimplementedPoliciesAndBadInput)
{
    // Both policies create without error; the failure comes only from verify, as eNotImplemented
    // naming the policy number.
    for (int32 policy : {QvCertVerifierOS::eCertPolicyNone, QvCertVerifierOS::eCertPolicyCRL}) {
        const QvResult result = verify(policy, QvCertVerifierOS::eCertStoreAll, pki().exact, u"a.b.c");
        EXPECT_EQ(result.getCode(), QvError::eNotImplemented);
        EXPECT_NE(qvtest::message(result).find("Policy not implemented " + std::to_string(policy) + "."),
                  std::string::npos);
    }

    std::shared_ptr<QvCertVerifierOS> verifier;
    ASSERT_TRUE(QvCertVerifierOS::create(QvCertVerifierOS::eCertPolicySSL, QvCertVerifierOS::eCertStoreSystem, verifier)
                    .succeeded());
    QvMemBlock empty;
    // An empty block fails the parameter check before any parsing.
    const QvResult noBytes = verifier->verify(QvMemReader(empty), QvString(u"a.b.c"), {});
    EXPECT_EQ(noBytes.getCode(), QvError::eBadParameter);
    EXPECT_NE(qvtest::message(noBytes).find("(pCertDER != 0) && (cbSize > 0)"), std::string::npos);
    EXPECT_NE(qvtest::message(noBytes).find(" : NULL Certificate."), std::string::npos);

    const std::uint8_t junk[] = {0x30, 0x03, 0x02, 0x01, 0x01};
    QvMemBlock garbage(junk, sizeof junk);
    // Bytes that do not parse as a certificate fail in CertCreateCertificateContext with
    // eBadCertificate.
    const QvResult notACertificate = verifier->verify(QvMemReader(garbage), QvString(u"a.b.c"), {});
    EXPECT_EQ(notACertificate.getCode(), QvSecurityError::eBadCertificate);
    EXPECT_NE(qvtest::message(notACertificate).find("BadCertificate. CertCreateCertificateContext() failed.Error code 0x"),
              std::string::npos);
}

} // namespace
