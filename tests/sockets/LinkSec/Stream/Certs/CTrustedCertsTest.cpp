/*
 * Tests the built-in PEM sets of trusted certificates and the helper that writes certificate text
 * into a store. commonNamesOf parses every block with OpenSSL, which proves the text is
 * well-formed PEM and yields the certificates' names.
 */
#include "sockets/LinkSec/Stream/Certs/CTrustedCerts.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/LinkSec/Stream/Certs/CTrustedCertsData.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>
#include <string>
#include <vector>

namespace linksec::stream::certs {
namespace {

// The subjects' common names of every certificate in the PEM text; fails
// the test when a block does not parse.
std::vector<std::string> commonNamesOf(const char* text)
{
    std::vector<std::string> names;
    // A length of -1 makes OpenSSL read up to the terminating NUL.
    BIO* bio = BIO_new_mem_buf(text, -1);
    // Reads blocks until none is left; the final failed read is expected.
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        char name[256] = {};
        // A subject without a common name leaves the zeroed buffer, which gives an empty string.
        X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name, sizeof name);
        names.emplace_back(name);
        X509_free(certificate);
    }
    const unsigned long error = ERR_peek_last_error();
    // Running off the end of the text leaves PEM_R_NO_START_LINE; any other error means a block
    // did not parse.
    EXPECT_TRUE(error == 0 || ERR_GET_REASON(error) == PEM_R_NO_START_LINE) << std::hex << error;
    // Clears the error queue so this error does not surface in later OpenSSL calls.
    ERR_clear_error();
    BIO_free(bio);
    return names;
}

TEST(CTrustedCerts, SetsArePlainPemText)
{
    for (const char* text : {kLiveTrustedCerts, kTestTrustedCerts}) {
        const std::string pem(text);
        EXPECT_EQ(pem.find('\r'), std::string::npos);
        EXPECT_EQ(pem.rfind("-----BEGIN CERTIFICATE-----\n", 0), 0u);
        // 26 is the length of the END line plus its newline.
        ASSERT_GE(pem.size(), 26u);
        EXPECT_EQ(pem.substr(pem.size() - 26), "-----END CERTIFICATE-----\n");
    }
    EXPECT_GE(commonNamesOf(kLiveTrustedCerts).size(), 1u);
    const std::vector<std::string> test = commonNamesOf(kTestTrustedCerts);
    ASSERT_GE(test.size(), 2u);
    EXPECT_EQ(test.back(), "Morvane Test Certificate Authority");
}

TEST(CTrustedCerts, SetCertsReplacesTheStoreWithoutTerminator)
{
    QvMemStore store;
    ASSERT_EQ(CTrustedCerts::setTestCerts(store).getCode(), QvError::eNoError);
    // Writing "abc" over the test set leaves exactly three bytes: the text replaces the old
    // content and no NUL is stored.
    ASSERT_EQ(CTrustedCerts::setCerts("abc", store).getCode(), QvError::eNoError);
    ASSERT_EQ(store.getSize(), 3u);
    EXPECT_EQ(std::memcmp(store.getData(), "abc", 3), 0);
    ASSERT_EQ(CTrustedCerts::setCerts("", store).getCode(), QvError::eNoError);
    EXPECT_EQ(store.getSize(), 0u);
}

} // namespace
} // namespace linksec::stream::certs
