/*
 * Checks how CertificateContext turns DER bytes or an OpenSSL X509 into a context and reads its
 * subject common name. fromDer answers a status code and fills the optional only when that code is
 * kCertOk. fromX509 returns an empty optional for null and keeps the certificate alive after the
 * caller's copy is gone. Parsing must leave the caller's OpenSSL error queue as it was. The common
 * name is the subject's last CN entry, read from UTF-8 into UTF-16, and a CN holding a NUL or
 * malformed UTF-8 reads as empty.
 */
#include "platform/certstore/CertificateContext.h"

#include "platform/certstore/CertStoreErrorCodes.h"
#include "tests/support/TestCertificates.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include <vector>

namespace platform::certstore {
namespace {

using qvtest::CertificateRequest;
using qvtest::makeCertificate;

// Wraps the certificate without going through DER; a failed wrap is recorded as a failure and
// yields a placeholder that no expected name equals, so the caller's check fails too.
std::u16string commonNameOf(const qvtest::TestCertificate& certificate)
{
    auto context = CertificateContext::fromX509(certificate.x509());
    EXPECT_TRUE(context.has_value());
    return context ? context->subjectCommonName() : u"<none>";
}

// Appends one more CN at the end of the subject (location -1), so a subject can hold several CNs;
// ASSERT_EQ returns from this helper only, so the calling test goes on even if the add failed.
void addCommonName(const qvtest::TestCertificate& certificate, int type, std::string_view bytes)
{
    ASSERT_EQ(X509_NAME_add_entry_by_NID(X509_get_subject_name(certificate.x509()), NID_commonName, type,
                                         reinterpret_cast<const unsigned char*>(bytes.data()),
                                         static_cast<int>(bytes.size()), -1, 0),
              1);
}

TEST(CertificateContextTest, ParsesExactlyOneDerCertificate)
{
    const auto der = makeCertificate(CertificateRequest().commonName("a.b.c")).der();
    auto withTrailingByte = der;
    withTrailingByte.push_back(0);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::uint32_t expected;
    };
    // Each bad input has its own code: zero bytes end before any tag, three arbitrary bytes start
    // with no valid tag, a certificate missing its last byte fails as a bad tag rather than end of
    // data, and a whole certificate followed by one zero byte is refused as corrupt rather than
    // parsed with the extra byte ignored.
    const Case cases[] = {
        {"whole certificate", der, kCertOk},
        {"no bytes", {}, kCryptEAsn1Eod},
        {"not DER", {0x01, 0x02, 0x03}, kCryptEAsn1BadTag},
        {"cut short", std::vector<std::uint8_t>(der.begin(), der.end() - 1), kCryptEAsn1BadTag},
        {"bytes after it", withTrailingByte, kCryptEAsn1Corrupt},
    };
    for (const Case& c : cases) {
        std::optional<CertificateContext> context;
        EXPECT_EQ(CertificateContext::fromDer(c.bytes, context), c.expected) << c.what;
        // In each case the optional is set exactly when the code is success, so a failure leaves
        // no partial context behind.
        EXPECT_EQ(context.has_value(), c.expected == kCertOk) << c.what;
    }
}

TEST(CertificateContextTest, LeavesOpenSslErrorQueueAsTheCallerHadIt)
{
    ERR_clear_error();
    // Puts one known entry with reason 42 on a cleared queue, so the checks below can tell whether
    // fromDer removed entries or added its own.
    ERR_raise(ERR_LIB_USER, 42);
    std::optional<CertificateContext> context;
    // These three bytes are not a whole certificate, so the parse fails and OpenSSL queues errors
    // of its own inside the call.
    EXPECT_EQ(CertificateContext::fromDer(std::vector<std::uint8_t>{0x30, 0x03, 0x02}, context), kCryptEAsn1BadTag);
    // The first pop must give back the caller's entry and the second an empty queue; any entry
    // left by the failed parse would show up in one of them.
    EXPECT_EQ(ERR_GET_REASON(ERR_get_error()), 42);
    EXPECT_EQ(ERR_get_error(), 0u);
}

TEST(CertificateContextTest, WrapsAnOpenSslCertificateWithItsOwnReference)
{
    EXPECT_FALSE(CertificateContext::fromX509(nullptr).has_value());
    std::optional<CertificateContext> context;
    {
        auto certificate = makeCertificate(CertificateRequest().commonName("kept.example"));
        context = CertificateContext::fromX509(certificate.x509());
    }
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->subjectCommonName(), u"kept.example");
}

TEST(CertificateContextTest, CommonNameIsTheSubjectsLastReadableCn)
{
    EXPECT_EQ(commonNameOf(makeCertificate(CertificateRequest().commonName("a.b.c"))), u"a.b.c");
    EXPECT_EQ(commonNameOf(makeCertificate(CertificateRequest().commonName("b\xC3\xBC" "cher.example"))), u"b\u00fccher.example");
    EXPECT_EQ(commonNameOf(makeCertificate(CertificateRequest().dnsNames({"a.b.c"}))), u"") << "the alternative names are not the CN";

    auto twoNames = makeCertificate(CertificateRequest().commonName("first.example"));
    addCommonName(twoNames, MBSTRING_UTF8, "second.example");
    // The request adds first.example and the helper appends second.example after it; the later
    // entry is the one returned.
    EXPECT_EQ(commonNameOf(twoNames), u"second.example");

    auto embeddedNul = makeCertificate(CertificateRequest());
    // The 19-byte view keeps the NUL after a.b.c, so the entry's length differs from its C-string
    // length; such a name reads as empty instead of being cut at the NUL.
    addCommonName(embeddedNul, MBSTRING_ASC, std::string_view("a.b.c\0.evil.example", 19));
    EXPECT_EQ(commonNameOf(embeddedNul), u"");

    auto overlongUtf8 = makeCertificate(CertificateRequest());
    // A plain ASN.1 type rather than an MBSTRING flag makes OpenSSL store the bytes as given; C0
    // AE is an overlong two-byte form that strict UTF-8 decoding refuses.
    addCommonName(overlongUtf8, V_ASN1_UTF8STRING, "a\xC0\xAE" "b");
    EXPECT_EQ(commonNameOf(overlongUtf8), u"");
}

}  // namespace
}  // namespace platform::certstore
