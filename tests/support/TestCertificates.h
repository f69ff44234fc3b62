#pragma once
// Certificates made at test time with OpenSSL: test CAs, intermediates and
// leaves with chosen names, validity and usages, plus CA folders in the
// hashed layout that OpenSSL (and the certificate-store stand-in) reads.
//
//   auto root = qvtest::makeCertificate(CertificateRequest().commonName("Test Root").certificateAuthority());
//   auto leaf = qvtest::makeCertificate(CertificateRequest().commonName("a.b.c"), &root);
//   qvtest::installInCaFolder(folder, root);

#include <openssl/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

// A private key, shared between copies.
class TestKey {
public:
    // P-256: fast to make; the default for certificates.
    static TestKey ec();
    // RSA, for TLS suites with RSA key exchange (AES128-SHA).
    static TestKey rsa(int bits = 2048);
    // A key read from PEM (PKCS#8 or traditional); throws std::runtime_error
    // when the text holds none.
    static TestKey fromPem(const std::string& pem);

    EVP_PKEY* get() const { return _key.get(); }
    // Unencrypted PKCS#8 PEM.
    std::string pem() const;

private:
    explicit TestKey(EVP_PKEY* key);
    std::shared_ptr<EVP_PKEY> _key;
};

// now + days * 86400.
std::time_t daysFromNow(int days);

class TestCertificate;

// What to put into a certificate; the setters chain:
//   CertificateRequest().commonName("a.b.c").extendedKeyUsage({"serverAuth"})
class CertificateRequest {
public:
    // Subject CN; none when empty (the default).
    CertificateRequest& commonName(std::string name);
    // subjectAltName DNS entries.
    CertificateRequest& dnsNames(std::vector<std::string> names);
    // subjectAltName IP entries, as texts ("127.0.0.1", "::1"); after the DNS entries.
    CertificateRequest& ipAddresses(std::vector<std::string> addresses);
    // Validity; by default from a day ago to 30 days ahead.
    CertificateRequest& validity(std::time_t notBefore, std::time_t notAfter);
    // CA:TRUE with keyCertSign, optionally a path length; else CA:FALSE.
    CertificateRequest& certificateAuthority(std::optional<int> pathLength = std::nullopt);
    // extendedKeyUsage short names ("serverAuth", "clientAuth"); none by default.
    CertificateRequest& extendedKeyUsage(std::vector<std::string> usages);
    // The subject's key; a fresh P-256 key by default.
    CertificateRequest& key(TestKey key);

private:
    friend TestCertificate makeCertificate(const CertificateRequest& request, const TestCertificate* issuer);

    std::string _commonName;
    std::vector<std::string> _dnsNames;
    std::vector<std::string> _ipAddresses;
    std::time_t _notBefore = daysFromNow(-1);
    std::time_t _notAfter = daysFromNow(30);
    bool _isCa = false;
    std::optional<int> _pathLength;
    std::vector<std::string> _extendedKeyUsage;
    std::optional<TestKey> _key;
};

class TestCertificate {
public:
    TestCertificate(X509* owned, TestKey key);

    X509* x509() const { return _certificate.get(); }
    const TestKey& key() const { return _key; }
    std::vector<std::uint8_t> der() const;
    std::string pem() const;

private:
    std::shared_ptr<X509> _certificate;
    TestKey _key;
};

// Issued and signed (SHA-256) by issuer, or self-signed when issuer is null.
// Throws std::runtime_error when OpenSSL fails.
TestCertificate makeCertificate(const CertificateRequest& request, const TestCertificate* issuer = nullptr);

// Writes the certificate as PEM into folder (created when missing) under its
// subject-name hash, "<hash>.<n>" with the first free n; returns the file.
std::filesystem::path installInCaFolder(const std::filesystem::path& folder, const TestCertificate& certificate);

}  // namespace qvtest
