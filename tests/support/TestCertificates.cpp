/*
 * Builds keys and X.509 certificates for tests with OpenSSL. TestKey owns an EVP_PKEY.
 * CertificateRequest collects settings through chained setters. makeCertificate turns a request
 * into a TestCertificate signed by the issuer's key, or by its own key when there is no issuer.
 * PEM and DER output go through memory BIOs or an i2d buffer. installInCaFolder writes a
 * certificate's PEM under its subject-hash name. Every OpenSSL failure becomes a
 * std::runtime_error through require.
 */
#include "tests/support/TestCertificates.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace qvtest {

namespace {

void require(bool ok, const char* what)
{
    if (!ok) {
        throw std::runtime_error(std::string("OpenSSL failed: ") + what);
    }
}

std::string bioText(BIO* bio)
{
    char* data = nullptr;
    // data points into the BIO, so the string copy must be made while the BIO is still alive.
    long size = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(size));
}

void addExtension(X509* certificate, X509V3_CTX* context, int nid, const std::string& value)
{
    // value is in OpenSSL's configuration syntax, such as "critical,CA:TRUE"; context supplies the
    // issuer and subject that "hash" and "keyid:always" read.
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, context, nid, value.c_str());
    require(extension != nullptr, "X509V3_EXT_conf_nid");
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    // The extension is freed before require can throw, whether or not it was added.
    X509_EXTENSION_free(extension);
    require(added, "X509_add_ext");
}

std::string joined(const std::vector<std::string>& items, const std::string& prefix)
{
    std::string text;
    for (const auto& item : items) {
        // Each item gets the prefix and the items are joined by commas: {"a","b"} with "DNS:"
        // gives "DNS:a,DNS:b". An empty list gives an empty string.
        text += (text.empty() ? "" : ",") + prefix + item;
    }
    return text;
}

}  // namespace

TestKey::TestKey(EVP_PKEY* key) : _key(key, &EVP_PKEY_free)
{
    // The deleter is installed first, so a null key throws with nothing to free.
    require(key != nullptr, "key generation");
}

TestKey TestKey::ec()
{
    return TestKey(EVP_EC_gen("P-256"));
}

TestKey TestKey::rsa(int bits)
{
    return TestKey(EVP_RSA_gen(static_cast<unsigned int>(bits)));
}

TestKey TestKey::fromPem(const std::string& pem)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), &BIO_free);
    require(bio != nullptr, "BIO_new_mem_buf");
    // No passphrase callback is given, so an encrypted PEM fails like a malformed one and throws
    // through the constructor.
    return TestKey(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
}

std::string TestKey::pem() const
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    // With no cipher, the key is written unencrypted.
    require(bio != nullptr && PEM_write_bio_PrivateKey(bio.get(), _key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1,
            "PEM_write_bio_PrivateKey");
    return bioText(bio.get());
}

std::time_t daysFromNow(int days)
{
    // For example, -1 gives the time 86400 seconds ago.
    return std::time(nullptr) + static_cast<std::time_t>(days) * 86400;
}

CertificateRequest& CertificateRequest::commonName(std::string name)
{
    _commonName = std::move(name);
    return *this;
}

CertificateRequest& CertificateRequest::ipAddresses(std::vector<std::string> addresses)
{
    _ipAddresses = std::move(addresses);
    return *this;
}

CertificateRequest& CertificateRequest::dnsNames(std::vector<std::string> names)
{
    _dnsNames = std::move(names);
    return *this;
}

CertificateRequest& CertificateRequest::validity(std::time_t notBefore, std::time_t notAfter)
{
    _notBefore = notBefore;
    _notAfter = notAfter;
    return *this;
}

CertificateRequest& CertificateRequest::certificateAuthority(std::optional<int> pathLength)
{
    // Besides basic constraints, this also switches the key usage to keyCertSign and cRLSign; a
    // nullopt pathLength leaves pathlen out.
    _isCa = true;
    _pathLength = pathLength;
    return *this;
}

CertificateRequest& CertificateRequest::extendedKeyUsage(std::vector<std::string> usages)
{
    _extendedKeyUsage = std::move(usages);
    return *this;
}

CertificateRequest& CertificateRequest::key(TestKey key)
{
    _key = std::move(key);
    return *this;
}

TestCertificate::TestCertificate(X509* owned, TestKey key)
    : _certificate(owned, &X509_free),
      _key(std::move(key))
{
}

std::vector<std::uint8_t> TestCertificate::der() const
{
    unsigned char* bytes = nullptr;
    // With bytes null, i2d_X509 allocates the buffer; it is copied out and released with
    // OPENSSL_free.
    int size = i2d_X509(_certificate.get(), &bytes);
    require(size > 0, "i2d_X509");
    std::vector<std::uint8_t> out(bytes, bytes + size);
    OPENSSL_free(bytes);
    return out;
}

std::string TestCertificate::pem() const
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
    require(bio != nullptr && PEM_write_bio_X509(bio.get(), _certificate.get()) == 1, "PEM_write_bio_X509");
    return bioText(bio.get());
}

TestCertificate makeCertificate(const CertificateRequest& request, const TestCertificate* issuer)
{
    // A request without a key gets a fresh P-256 key on every call.
    TestKey key = request._key.has_value() ? *request._key : TestKey::ec();
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), &X509_free);
    require(certificate != nullptr, "X509_new");
    X509* cert = certificate.get();
    require(X509_set_version(cert, X509_VERSION_3) == 1, "X509_set_version");

    // Random serials: issuer and serial must never repeat between test runs' CAs.
    unsigned char serialBytes[16];
    require(RAND_bytes(serialBytes, sizeof serialBytes) == 1, "RAND_bytes");
    // Clearing the top bit keeps the 128-bit serial positive, since a DER INTEGER with its high
    // bit set reads as negative.
    serialBytes[0] &= 0x7F;
    std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_bin2bn(serialBytes, sizeof serialBytes, nullptr), &BN_free);
    require(serial != nullptr && BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)) != nullptr, "serial");

    require(ASN1_TIME_set(X509_getm_notBefore(cert), request._notBefore) != nullptr, "notBefore");
    require(ASN1_TIME_set(X509_getm_notAfter(cert), request._notAfter) != nullptr, "notAfter");

    X509_NAME* subject = X509_get_subject_name(cert);
    require(X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>("Morvane Test"), -1, -1, 0) == 1,
            "subject O");
    if (!request._commonName.empty()) {
        require(X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                           reinterpret_cast<const unsigned char*>(request._commonName.c_str()), -1, -1,
                                           0) == 1,
                "subject CN");
    }
    // Without an issuer, the certificate names itself as issuer and also serves as the issuer in
    // the extension context.
    X509* issuerCertificate = issuer != nullptr ? issuer->x509() : cert;
    require(X509_set_issuer_name(cert, X509_get_subject_name(issuerCertificate)) == 1, "issuer name");
    require(X509_set_pubkey(cert, key.get()) == 1, "X509_set_pubkey");

    X509V3_CTX context;
    X509V3_set_ctx(&context, issuerCertificate, cert, nullptr, nullptr, 0);
    // Basic constraints are always present and critical; a CA with pathLength 0 gets
    // "critical,CA:TRUE,pathlen:0".
    std::string constraints = request._isCa ? "critical,CA:TRUE" : "critical,CA:FALSE";
    if (request._pathLength.has_value()) {
        constraints += ",pathlen:" + std::to_string(*request._pathLength);
    }
    addExtension(cert, &context, NID_basic_constraints, constraints);
    addExtension(cert, &context, NID_key_usage,
                 request._isCa ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
    if (!request._extendedKeyUsage.empty()) {
        // Usages are passed as given, comma-joined, such as "serverAuth,clientAuth".
        addExtension(cert, &context, NID_ext_key_usage, joined(request._extendedKeyUsage, ""));
    }
    const std::string dnsEntries = joined(request._dnsNames, "DNS:");
    const std::string ipEntries = joined(request._ipAddresses, "IP:");
    if (!dnsEntries.empty() || !ipEntries.empty()) {
        const char* separator = !dnsEntries.empty() && !ipEntries.empty() ? "," : "";
        addExtension(cert, &context, NID_subject_alt_name, dnsEntries + separator + ipEntries);
    }
    addExtension(cert, &context, NID_subject_key_identifier, "hash");
    if (issuer != nullptr) {
        // keyid:always makes adding fail if the issuer has no subject key identifier; certificates
        // made here always get one.
        addExtension(cert, &context, NID_authority_key_identifier, "keyid:always");
    }

    const TestKey& signingKey = issuer != nullptr ? issuer->key() : key;
    // Signing comes after every extension, since any later change would break the signature.
    require(X509_sign(cert, signingKey.get(), EVP_sha256()) > 0, "X509_sign");
    return TestCertificate(certificate.release(), std::move(key));
}

std::filesystem::path installInCaFolder(const std::filesystem::path& folder, const TestCertificate& certificate)
{
    std::filesystem::create_directories(folder);
    char hash[16];
    // The file name is the subject-name hash as eight lower-case hex digits, followed by a
    // counter, which is the hashed-directory layout that OpenSSL looks up.
    std::snprintf(hash, sizeof hash, "%08lx", X509_subject_name_hash(certificate.x509()));
    // The first unused counter is taken, so two certificates with the same subject get ".0" and
    // ".1" instead of one overwriting the other.
    for (int n = 0;; ++n) {
        auto file = folder / (std::string(hash) + "." + std::to_string(n));
        if (std::filesystem::exists(file)) {
            continue;
        }
        std::ofstream out(file, std::ios::binary);
        out << certificate.pem();
        // A failed open or write throws, naming the file.
        if (!out) {
            throw std::runtime_error("cannot write " + file.string());
        }
        return file;
    }
}

}  // namespace qvtest
