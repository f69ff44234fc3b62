/*
 * Tests the CLibraryUtils helpers that feed PEM text into an OpenSSL SSL_CTX. They cover loading
 * trusted certificates with skipping of certificates outside their validity period, searching for
 * PEM blocks, loading an identity whose first line is a pass phrase, and rendering a certificate
 * as text. Certificates are made on the fly by qvtest::makeCertificate. Each case uses a fresh
 * context from newContext, so store counts and loaded identities start empty.
 */
#include "sockets/LinkSec/Stream/OpenSSL/CLibraryUtils.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/WideText.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <memory>
#include <string>

namespace linksec::stream::openssl {
namespace {

using qvtest::CertificateRequest;
using qvtest::daysFromNow;
using qvtest::makeCertificate;

std::shared_ptr<SSL_CTX> newContext()
{
    // SSL_CTX_free as the deleter frees the context when the last shared_ptr goes; TLS_method
    // suits either role.
    return std::shared_ptr<SSL_CTX>(SSL_CTX_new(TLS_method()), SSL_CTX_free);
}

int storedCertificates(SSL_CTX* context)
{
    // A new context's store starts empty, so this count equals the certificates just installed.
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(SSL_CTX_get_cert_store(context));
    return sk_X509_OBJECT_num(objects);
}

bool logged(const qvtest::LogCapture& capture, int level, const std::u16string& message)
{
    // Needs an exact match of both level and UTF-16 message text.
    for (const qvtest::LoggedRecord& record : capture.records()) {
        if (record.level == level && record.message == message)
            return true;
    }
    return false;
}

std::string traditionalRsaKey(const qvtest::TestKey& key, const char* passPhrase)
{
    BIO* bio = BIO_new(BIO_s_mem());
    const std::string phrase = passPhrase;
    // Writes the key in traditional rather than PKCS#8 PEM form. An empty phrase writes it
    // unencrypted; otherwise it is encrypted with AES-128-CBC under the phrase.
    PEM_write_bio_PrivateKey_traditional(bio, key.get(), phrase.empty() ? nullptr : EVP_aes_128_cbc(),
                                         reinterpret_cast<const unsigned char*>(phrase.data()),
                                         static_cast<int>(phrase.size()), nullptr, nullptr);
    char* data = nullptr;
    // The pointer refers into the BIO's own buffer, so the bytes are copied into pem before
    // BIO_free.
    const long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(size));
    BIO_free(bio);
    return pem;
}

TEST(CLibraryUtils, AddTrustedCertsSkipsExpiredOnes)
{
    const auto valid1 = makeCertificate(CertificateRequest().commonName("One").certificateAuthority());
    const auto expired = makeCertificate(
        CertificateRequest().commonName("Two").certificateAuthority().validity(daysFromNow(-10), daysFromNow(-1)));
    const auto notYet = makeCertificate(
        CertificateRequest().commonName("Later").certificateAuthority().validity(daysFromNow(1), daysFromNow(10)));
    const auto valid2 = makeCertificate(CertificateRequest().commonName("Three").certificateAuthority());

    auto context = newContext();
    qvtest::LogCapture capture;
    // Text outside PEM blocks is ignored. The log names the expired certificate as index 2, the
    // second block after valid1, so indices count from 1.
    const std::string text = "leading text\n" + valid1.pem() + expired.pem() + "between\n" + valid2.pem() + "trailing";
    const QvResult result = CLibraryUtils::addTrustedCerts(text, context.get());
    ASSERT_EQ(result.getCode(), QvError::eNoError) << qvtest::message(result);
    EXPECT_EQ(storedCertificates(context.get()), 2);
    EXPECT_TRUE(logged(capture, 0, u"## SLS  - Trusted Certificate at index 2 expired."));
    EXPECT_TRUE(logged(capture, 0, u"## SLS  - Successfully installed 2 trusted certificate(s)."));

    // Certificates not yet valid are skipped like expired ones, and text with nothing usable gives
    // eNotFound.
    for (const std::string& nothingUsable : {expired.pem() + notYet.pem(), std::string("no certificates here")}) {
        auto empty = newContext();
        EXPECT_EQ(CLibraryUtils::addTrustedCerts(nothingUsable, empty.get()).getCode(), QvError::eNotFound);
    }
}

TEST(CLibraryUtils, MalformedCertificateFailsTheWholeText)
{
    const auto valid = makeCertificate(CertificateRequest().commonName("One").certificateAuthority());
    const std::string broken = "-----BEGIN CERTIFICATE-----\nTm90IGEgY2VydGlmaWNhdGU=\n-----END CERTIFICATE-----\n";
    auto context = newContext();
    // One malformed block between two valid ones fails the whole call with eBadFormat, quoting an
    // OpenSSL error code, rather than being skipped.
    const QvResult result = CLibraryUtils::addTrustedCerts(valid.pem() + broken + valid.pem(), context.get());
    EXPECT_EQ(result.getCode(), QvError::eBadFormat);
    EXPECT_NE(qvtest::message(result).find("OpenSSL error code"), std::string::npos);
}

TEST(CLibraryUtils, FindPemBlock)
{
    // Offsets: "<a>1</a>" spans 2 to 9 and "<a>2</a>" spans 12 to 19, in a text of size 22.
    const std::string text = "xx<a>1</a>yy<a>2</a>zz";
    std::size_t offset = 0;
    std::size_t length = 0;
    ASSERT_TRUE(CLibraryUtils::findPemBlock(text, 0, "<a>", "</a>", false, offset, length).succeeded());
    EXPECT_EQ(text.substr(offset, length), "<a>1</a>");
    // true stretches the match to the last end marker, giving offset 2 and length 18.
    ASSERT_TRUE(CLibraryUtils::findPemBlock(text, 0, "<a>", "</a>", true, offset, length).succeeded());
    EXPECT_EQ(text.substr(offset, length), "<a>1</a>yy<a>2</a>");
    ASSERT_TRUE(CLibraryUtils::findPemBlock(text, 10, "<a>", "</a>", false, offset, length).succeeded());
    EXPECT_EQ(text.substr(offset, length), "<a>2</a>");
    // With both markers empty, the block is the whole rest of the text from the start offset.
    ASSERT_TRUE(CLibraryUtils::findPemBlock(text, 3, {}, {}, false, offset, length).succeeded());
    EXPECT_EQ(text.substr(offset, length), text.substr(3));
    EXPECT_EQ(CLibraryUtils::findPemBlock(text, 0, "<b>", "</a>", false, offset, length).getCode(), QvError::eNotFound);
    // Starting at 13 skips the second "<a>", which begins at 12, so nothing is found.
    EXPECT_EQ(CLibraryUtils::findPemBlock(text, 13, "<a>", "</a>", false, offset, length).getCode(), QvError::eNotFound);
    // A start beyond the end of the text is a precondition failure, not eNotFound.
    EXPECT_EQ(CLibraryUtils::findPemBlock(text, text.size() + 1, {}, {}, false, offset, length).getCode(),
              QvError::ePreconditionFailed);
}

TEST(CLibraryUtils, LoadIdentity)
{
    const auto root = makeCertificate(CertificateRequest().commonName("Identity Root").certificateAuthority());
    const auto leaf = makeCertificate(CertificateRequest().commonName("server.b.c").key(qvtest::TestKey::rsa()), &root);

    // An encrypted key opens with the pass phrase of the first line.
    auto context = newContext();
    // The first line is the pass phrase; the leaf comes before the root, so the leaf becomes the
    // context's certificate.
    const std::string identity = "secret phrase\n" + leaf.pem() + root.pem() + traditionalRsaKey(leaf.key(), "secret phrase");
    const QvResult loaded = CLibraryUtils::loadIdentity(identity, false, context.get());
    ASSERT_EQ(loaded.getCode(), QvError::eNoError) << qvtest::message(loaded);
    EXPECT_EQ(X509_cmp(SSL_CTX_get0_certificate(context.get()), leaf.x509()), 0);
    // After loading, no password userdata is left attached to the context.
    EXPECT_EQ(SSL_CTX_get_default_passwd_cb_userdata(context.get()), nullptr);

    auto wrongPhrase = newContext();
    const std::string badIdentity = "other\n" + leaf.pem() + traditionalRsaKey(leaf.key(), "secret phrase");
    // A wrong pass phrase for the encrypted key fails with eBadFormat.
    EXPECT_EQ(CLibraryUtils::loadIdentity(badIdentity, false, wrongPhrase.get()).getCode(), QvError::eBadFormat);

    auto noLine = newContext();
    const std::string noPassPhrase = leaf.pem();
    std::string oneLine = noPassPhrase;
    // Text with every newline stripped yields eNotFound.
    oneLine.erase(std::remove(oneLine.begin(), oneLine.end(), '\n'), oneLine.end());
    EXPECT_EQ(CLibraryUtils::loadIdentity(oneLine, false, noLine.get()).getCode(), QvError::eNotFound);

    // The client block replaces the first PEM certificate.
    auto client = newContext();
    std::string body = leaf.pem();
    // Strips the BEGIN and END lines, leaving only the encoded body for the client markers.
    body = body.substr(body.find('\n') + 1);
    body = body.substr(0, body.find("-----END"));
    // The empty first line means no pass phrase, matching the unencrypted key. With true, the
    // client block replaces the first PEM certificate, which is the root, so the leaf ends up
    // installed.
    const std::string clientIdentity = "\n" + root.pem() + root.pem() + "===BEGIN CLIENT CERTIFICATE===\n" + body +
                                       "===END CLIENT CERTIFICATE===\n" + traditionalRsaKey(leaf.key(), "");
    const QvResult clientLoaded = CLibraryUtils::loadIdentity(clientIdentity, true, client.get());
    ASSERT_EQ(clientLoaded.getCode(), QvError::eNoError) << qvtest::message(clientLoaded);
    EXPECT_EQ(X509_cmp(SSL_CTX_get0_certificate(client.get()), leaf.x509()), 0);
}

TEST(CLibraryUtils, CertificateText)
{
    const auto root = makeCertificate(CertificateRequest().commonName("Text Root").certificateAuthority());
    QvString text;
    ASSERT_TRUE(CLibraryUtils::certificateText(root.x509(), text).succeeded());
    const std::string narrow = qvtest::utf8(text);
    // On failure, prints the first 120 characters of the rendered text.
    SCOPED_TRACE(narrow.substr(0, 120));
    // The output opens with the subject and issuer names in angle brackets, followed by the PEM
    // encoding.
    EXPECT_EQ(narrow.rfind("Subject Name:</O=Morvane Test/CN=Text Root>\nIssuer Name:</O=Morvane Test/CN=Text Root>\n-----BEGIN CERTIFICATE-----", 0), 0u);
    EXPECT_EQ(CLibraryUtils::certificateText(nullptr, text).getCode(), QvError::ePreconditionFailed);
}

} // namespace
} // namespace linksec::stream::openssl
