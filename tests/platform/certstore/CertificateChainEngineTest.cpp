/*
 * Tests how CertificateChainEngine builds and judges certificate chains against folders of trusted
 * roots, reading the policyStatus code of each verification. One TestPki is built on first use and
 * shared by all tests. The suite setup makes a temporary folder with a machine store that holds
 * root and a user store that holds otherRoot. The verify helper turns the test certificates and
 * extras into CertificateContext values for engine.verify. The tests cover trusted and broken
 * chains, validity at a chosen time, key usage, basic constraints, damaged signatures, store
 * selection through environment variables, empty stores, the OpenSSL error queue, rereading
 * folders, stored trust settings and the system default folder.
 */
#include "platform/certstore/CertificateChainEngine.h"

#include "platform/certstore/CertStoreErrorCodes.h"
#include "platform/certstore/DecodedCertificateCache.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TestCertificates.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace platform::certstore {
namespace {

using qvtest::CertificateRequest;
using qvtest::daysFromNow;
using qvtest::makeCertificate;
using qvtest::TestCertificate;

// One small PKI for the whole program: certificates are slow to make under
// the sanitizers.
struct TestPki {
    // The only root installed in the machine store; it is valid from 30 days ago until 365 days
    // ahead.
    TestCertificate root = makeCertificate(
        CertificateRequest().commonName("Morvane Test Root").certificateAuthority().validity(daysFromNow(-30), daysFromNow(365)));
    TestCertificate intermediate = makeCertificate(CertificateRequest()
                                                       .commonName("Morvane Test Intermediate")
                                                       .certificateAuthority(0)
                                                       .validity(daysFromNow(-30), daysFromNow(365)),
                                                   &root);
    // Allows serverAuth only, so it passes the Ssl policy.
    TestCertificate leaf =
        makeCertificate(CertificateRequest().commonName("a.b.c").extendedKeyUsage({"serverAuth"}), &intermediate);
    // Allows clientAuth only: kCertEWrongUsage under Ssl, accepted under Base.
    TestCertificate clientOnlyLeaf =
        makeCertificate(CertificateRequest().commonName("client.b.c").extendedKeyUsage({"clientAuth"}), &intermediate);
    // Valid from 10 to 1 days ago, so a check at daysFromNow(-5) falls inside its window.
    TestCertificate expiredLeaf = makeCertificate(
        CertificateRequest().commonName("old.b.c").validity(daysFromNow(-10), daysFromNow(-1)), &intermediate);
    // Valid from 1 to 10 days ahead, so a check at daysFromNow(2) falls inside its window.
    TestCertificate futureLeaf = makeCertificate(
        CertificateRequest().commonName("new.b.c").validity(daysFromNow(1), daysFromNow(10)), &intermediate);
    // Signed by root but not made a CA, so leafOfNotACa, which it issues, fails basic constraints.
    TestCertificate notACa = makeCertificate(CertificateRequest().commonName("Not A CA"), &root);
    TestCertificate leafOfNotACa = makeCertificate(CertificateRequest().commonName("x.b.c"), &notACa);
    // Installed only in the user store, so only an engine that reads that store trusts it.
    TestCertificate otherRoot = makeCertificate(CertificateRequest().commonName("Other Test Root").certificateAuthority());
    TestCertificate otherLeaf = makeCertificate(CertificateRequest().commonName("other.b.c"), &otherRoot);
    // Its own issuer and in no store.
    TestCertificate selfSigned = makeCertificate(CertificateRequest().commonName("self.b.c"));
};

const TestPki& pki()
{
    // Built on the first call and kept for the rest of the program.
    static const TestPki instance;
    return instance;
}

CertificateContext contextOf(const TestCertificate& certificate)
{
    // Unwraps the optional that fromX509 returns.
    return *CertificateContext::fromX509(certificate.x509());
}

class CertificateChainEngineTest : public ::testing::Test {
protected:
    // Runs once before the suite's first test; the stores stay in place for every test of the
    // fixture.
    static void SetUpTestSuite()
    {
        _folders = std::make_unique<qvtest::TemporaryFolder>();
        qvtest::installInCaFolder(machineFolder(), pki().root);
        qvtest::installInCaFolder(userFolder(), pki().otherRoot);
    }
    static void TearDownTestSuite() { _folders.reset(); }

    static std::filesystem::path machineFolder() { return _folders->path() / "machine"; }
    static std::filesystem::path userFolder() { return _folders->path() / "user"; }

    static ChainVerification verify(const CertificateChainEngine& engine, const TestCertificate& certificate,
                                    std::vector<const TestCertificate*> extras, ChainPolicy policy,
                                    std::optional<std::time_t> at = std::nullopt)
    {
        std::vector<CertificateContext> additional;
        for (const auto* extra : extras) {
            additional.push_back(contextOf(*extra));
        }
        // The extras go in as the additional certificates the engine may use to build the chain.
        return engine.verify(contextOf(certificate), additional, policy, at);
    }

    static inline std::unique_ptr<qvtest::TemporaryFolder> _folders;
};

TEST_F(CertificateChainEngineTest, AnswersThePolicyStatusOfEachChain)
{
    const TestPki& p = pki();
    const CertificateChainEngine machine({machineFolder()});
    struct Case {
        const char* what;
        const TestCertificate& certificate;
        std::vector<const TestCertificate*> extras;
        ChainPolicy policy;
        std::optional<std::time_t> at;
        std::uint32_t expected;
    };
    // Sending the intermediate twice or adding the trusted root does not change the result. An
    // unknown root that is not sent yields kCertEChaining, while one that is sent yields
    // kCertEUntrustedRoot.
    const Case cases[] = {
        {"trusted through the intermediate", p.leaf, {&p.intermediate}, ChainPolicy::Ssl, {}, kCertOk},
        {"same under Base", p.leaf, {&p.intermediate}, ChainPolicy::Base, {}, kCertOk},
        {"intermediate sent twice", p.leaf, {&p.intermediate, &p.intermediate}, ChainPolicy::Ssl, {}, kCertOk},
        {"root sent along too", p.leaf, {&p.intermediate, &p.root}, ChainPolicy::Ssl, {}, kCertOk},
        {"the trusted root itself", p.root, {}, ChainPolicy::Base, {}, kCertOk},
        {"intermediate missing", p.leaf, {}, ChainPolicy::Ssl, {}, kCertEChaining},
        {"unknown root not sent", p.otherLeaf, {}, ChainPolicy::Ssl, {}, kCertEChaining},
        {"unknown root sent", p.otherLeaf, {&p.otherRoot}, ChainPolicy::Ssl, {}, kCertEUntrustedRoot},
        {"self-signed leaf", p.selfSigned, {}, ChainPolicy::Ssl, {}, kCertEUntrustedRoot},
        {"expired", p.expiredLeaf, {&p.intermediate}, ChainPolicy::Ssl, {}, kCertEExpired},
        {"not yet valid", p.futureLeaf, {&p.intermediate}, ChainPolicy::Base, {}, kCertEExpired},
        {"not yet valid, checked later", p.futureLeaf, {&p.intermediate}, ChainPolicy::Base, daysFromNow(2), kCertOk},
        {"valid, checked after expiry", p.leaf, {&p.intermediate}, ChainPolicy::Ssl, daysFromNow(60), kCertEExpired},
        {"expired, checked back then", p.expiredLeaf, {&p.intermediate}, ChainPolicy::Ssl, daysFromNow(-5), kCertOk},
        {"client-only usage under SSL", p.clientOnlyLeaf, {&p.intermediate}, ChainPolicy::Ssl, {}, kCertEWrongUsage},
        {"client-only usage under Base", p.clientOnlyLeaf, {&p.intermediate}, ChainPolicy::Base, {}, kCertOk},
        {"issuer is no CA", p.leafOfNotACa, {&p.notACa}, ChainPolicy::Base, {}, kTrustEBasicConstraints},
    };
    for (const Case& c : cases) {
        const ChainVerification result = verify(machine, c.certificate, c.extras, c.policy, c.at);
        // Every case must build without error, so each failure shows up in policyStatus alone,
        // printed in hex.
        EXPECT_EQ(result.buildError, 0u) << c.what;
        EXPECT_EQ(result.policyStatus, c.expected) << c.what << std::hex << " got 0x" << result.policyStatus;
    }
}

TEST_F(CertificateChainEngineTest, DamagedSignatureFailsTheSignatureCheck)
{
    auto der = pki().leaf.der();
    // The damaged copy still parses, as the next check requires, so only the signature check can
    // fail.
    der.back() ^= 0x01;  // the last byte belongs to the signature
    std::optional<CertificateContext> damaged;
    ASSERT_EQ(CertificateContext::fromDer(der, damaged), kCertOk);
    const auto intermediate = contextOf(pki().intermediate);
    const ChainVerification result =
        CertificateChainEngine({machineFolder()}).verify(*damaged, std::span(&intermediate, 1), ChainPolicy::Base);
    EXPECT_EQ(result.policyStatus, kTrustECertSignature);
}

TEST_F(CertificateChainEngineTest, TheUserEngineTrustsTheUserStoreAndTheMachineStore)
{
    qvtest::ScopedEnvironmentVariable machineStore("QV_CERT_STORE_MACHINE", machineFolder().string());
    qvtest::ScopedEnvironmentVariable userStore("QV_CERT_STORE_USER", userFolder().string());
    const auto machine = CertificateChainEngine::localMachine();
    const auto user = CertificateChainEngine::currentUser();

    // The machine engine cannot reach otherRoot, while the user engine finds it in the user store.
    EXPECT_EQ(verify(machine, pki().otherLeaf, {}, ChainPolicy::Ssl).policyStatus, kCertEChaining);
    EXPECT_EQ(verify(user, pki().otherLeaf, {}, ChainPolicy::Ssl).policyStatus, kCertOk);
    // The user engine also trusts the machine store's root.
    EXPECT_EQ(verify(user, pki().leaf, {&pki().intermediate}, ChainPolicy::Ssl).policyStatus, kCertOk);
}

TEST_F(CertificateChainEngineTest, MissingOrEmptyFoldersTrustNothing)
{
    qvtest::TemporaryFolder empty;
    // No folders, an empty path, an empty folder and a missing folder. The full chain, root
    // included, is sent each time, so the failure is an untrusted root rather than a chaining
    // error.
    for (const auto& engine : {CertificateChainEngine({}), CertificateChainEngine({""}),
                               CertificateChainEngine({empty.path()}),
                               CertificateChainEngine({empty.path() / "missing"})}) {
        EXPECT_EQ(verify(engine, pki().leaf, {&pki().intermediate, &pki().root}, ChainPolicy::Ssl).policyStatus,
                  kCertEUntrustedRoot);
    }
}

TEST_F(CertificateChainEngineTest, LeavesOpenSslErrorQueueAsTheCallerHadIt)
{
    ERR_clear_error();
    // Queues a user error with reason 7 before a verification that fails.
    ERR_raise(ERR_LIB_USER, 7);
    verify(CertificateChainEngine({machineFolder()}), pki().selfSigned, {}, ChainPolicy::Ssl);
    // After the call the queue must hold exactly that entry: the first get returns it and the
    // second finds nothing.
    EXPECT_EQ(ERR_GET_REASON(ERR_get_error()), 7);
    EXPECT_EQ(ERR_get_error(), 0u);
}

// The folders are read on every verification; only the decoding of what is read
// is kept, so a root removed, replaced or added counts at the next call.
TEST_F(CertificateChainEngineTest, EachVerificationReadsTheFoldersAsTheyAreNow)
{
    const TestPki& p = pki();
    // A second root with the same subject: its file name takes the next suffix.
    const TestCertificate twin = makeCertificate(
        CertificateRequest().commonName("Morvane Test Root").certificateAuthority().validity(daysFromNow(-30), daysFromNow(365)));
    const TestCertificate twinLeaf =
        makeCertificate(CertificateRequest().commonName("twin.b.c").extendedKeyUsage({"serverAuth"}), &twin);
    qvtest::TemporaryFolder folder;
    const CertificateChainEngine engine({folder.path()});
    const auto status = [&](const TestCertificate& leaf, std::vector<const TestCertificate*> extras) {
        return verify(engine, leaf, std::move(extras), ChainPolicy::Ssl).policyStatus;
    };

    const auto rootFile = qvtest::installInCaFolder(folder.path(), p.root);
    EXPECT_EQ(status(p.leaf, {&p.intermediate}), kCertOk);
    EXPECT_NE(DecodedCertificateCache::instance().find(p.root.der()), nullptr) << "the root read is kept decoded";
    // The pointer find returned is released here, so the check leaves no extra reference behind.
    X509_free(DecodedCertificateCache::instance().find(p.root.der()));

    std::filesystem::remove(rootFile);
    // A root decoded earlier no longer counts once its file is gone.
    EXPECT_EQ(status(p.leaf, {&p.intermediate}), kCertEChaining) << "removed";

    qvtest::installInCaFolder(folder.path(), twin);  // takes "<hash>.0"
    EXPECT_EQ(status(p.leaf, {&p.intermediate}), kCertEChaining) << "replaced by the twin";
    EXPECT_EQ(status(twinLeaf, {}), kCertOk);

    // Both files now exist, so leaves of either root verify.
    qvtest::installInCaFolder(folder.path(), p.root);  // "<hash>.1": both files count
    EXPECT_EQ(status(p.leaf, {&p.intermediate}), kCertOk) << "added back";
    EXPECT_EQ(status(twinLeaf, {}), kCertOk);
}

// A root stored with trust settings keeps them: one that rejects server
// authentication anchors no TLS server chain.
TEST_F(CertificateChainEngineTest, TrustSettingsOfAStoredRootHold)
{
    const TestPki& p = pki();
    std::unique_ptr<X509, decltype(&X509_free)> rejecting(X509_dup(p.root.x509()), &X509_free);
    // Adds server authentication to the rejected uses in the copy's auxiliary trust data.
    ASSERT_EQ(X509_add1_reject_object(rejecting.get(), OBJ_nid2obj(NID_server_auth)), 1);
    qvtest::TemporaryFolder folder;
    char hash[16];
    // Names the file after the subject hash with suffix ".0", the name under which the folder is
    // searched.
    std::snprintf(hash, sizeof hash, "%08lx.0", X509_subject_name_hash(p.root.x509()));
    std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file((folder.path() / hash).c_str(), "w"), &BIO_free);
    // The _AUX writer also stores the trust data, so the rejection is read back along with the
    // certificate.
    ASSERT_EQ(PEM_write_bio_X509_AUX(file.get(), rejecting.get()), 1);
    // Closing the file before the engine reads it makes sure the whole certificate is on disk.
    file.reset();

    const CertificateChainEngine engine({folder.path()});
    // The second round checks that the rejection still holds once the root's decoding has been
    // kept from the first round.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(verify(engine, p.leaf, {&p.intermediate}, ChainPolicy::Ssl).policyStatus, kCertEUntrustedRoot);
    }
}

// The machine store by default is the system's CA folder: a root shipped
// there is trusted as it stands.
TEST(CertificateChainEngineSystemTest, DefaultMachineStoreIsTheSystemCaFolder)
{
    // Unsets the variable, so the engine falls back to its default folder.
    qvtest::ScopedEnvironmentVariable machineStore("QV_CERT_STORE_MACHINE", std::nullopt);
    const auto engine = CertificateChainEngine::localMachine();
    ASSERT_EQ(engine.trustedFolders(), std::vector<std::filesystem::path>{"/etc/ssl/certs"});

    std::unique_ptr<X509, decltype(&X509_free)> systemRoot(nullptr, &X509_free);
    // Looks for a ".0" file that holds a root valid right now, since the test needs one that
    // verifies today.
    for (const auto& entry : std::filesystem::directory_iterator("/etc/ssl/certs")) {
        if (entry.path().extension() != ".0") {
            continue;
        }
        FILE* file = std::fopen(entry.path().c_str(), "r");
        if (file == nullptr) {
            continue;
        }
        systemRoot.reset(PEM_read_X509(file, nullptr, nullptr, nullptr));
        std::fclose(file);
        // X509_cmp_current_time returns a positive value for a time after now and a negative one
        // for a time before now.
        if (systemRoot != nullptr && X509_cmp_current_time(X509_get0_notAfter(systemRoot.get())) > 0 &&
            X509_cmp_current_time(X509_get0_notBefore(systemRoot.get())) < 0) {
            break;
        }
        systemRoot.reset();
    }
    if (systemRoot == nullptr) {
        GTEST_SKIP() << "no valid root in /etc/ssl/certs (ca-certificates missing)";
    }
    const auto context = *CertificateContext::fromX509(systemRoot.get());
    EXPECT_EQ(engine.verify(context, {}, ChainPolicy::Base).policyStatus, kCertOk);
    // The test root is not in the system folder, so the test leaf cannot chain.
    EXPECT_EQ(engine.verify(contextOf(pki().leaf), {}, ChainPolicy::Base).policyStatus, kCertEChaining);
}

}  // namespace
}  // namespace platform::certstore
