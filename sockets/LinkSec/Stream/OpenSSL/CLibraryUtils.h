#pragma once
// Reading PEM text into a TLS context: trusted certificates (those not valid
// now are skipped) and the local identity (pass phrase line, certificate
// chain, RSA private key). Each call first checks that the crypto library
// manager is initialised.

#include <openssl/ssl.h>

#include <cstddef>
#include <string_view>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Strings/QvString.h"

namespace linksec::stream::openssl::CLibraryUtils {

inline constexpr std::string_view kCertificateBegin = "-----BEGIN CERTIFICATE-----";
inline constexpr std::string_view kCertificateEnd = "-----END CERTIFICATE-----";
inline constexpr std::string_view kRsaKeyBegin = "-----BEGIN RSA PRIVATE KEY-----";
inline constexpr std::string_view kRsaKeyEnd = "-----END RSA PRIVATE KEY-----";
inline constexpr std::string_view kClientCertificateBegin = "===BEGIN CLIENT CERTIFICATE===";
inline constexpr std::string_view kClientCertificateEnd = "===END CLIENT CERTIFICATE===";

// The pass-phrase callback of the contexts: the callback data is the
// zero-terminated pass phrase; copies it cut to size - 1 bytes.
int passPhraseCallback(char* buffer, int size, int readWrite, void* userData);

// OpenSSL's start-up (SSL library and a seeded random generator).
QvResult initLibrary();

// Installs every certificate of the text that is valid now into the
// context's store. eNotFound when none was installed; a block that does not
// parse fails the whole call with eBadFormat.
QvResult addTrustedCerts(std::string_view text, SSL_CTX* context);
// One PEM certificate at [offset, offset + length) of the text;
// eCertificateExpired when it is not valid now.
QvResult addTrustedCert(std::string_view text, std::size_t offset, std::size_t length, SSL_CTX* context);

// Loads the identity text into the context (see the class comment). The
// pass phrase is the context's callback data only while this call runs.
QvResult loadIdentity(std::string_view text, bool clientRole, SSL_CTX* context);

// The block from the first begin marker (none: the start offset) to the
// first end marker after it, or with lastEnd its last one (none: the end of
// the text), both markers included. eNotFound when a marker is missing.
QvResult findPemBlock(std::string_view text, std::size_t start, std::string_view beginMarker,
                      std::string_view endMarker, bool lastEnd, std::size_t& offset, std::size_t& length);

// True unless the certificate is valid now (a certificate not yet valid
// counts as expired).
QvResult isExpired(X509* certificate, bool& expired);

// Subject, issuer and PEM of the certificate, for the log.
QvResult certificateText(X509* certificate, QvString& text);

// A read-only memory BIO over the bytes (not copied).
QvResult createMemoryBio(const void* bytes, std::size_t length, BIO*& bio);

} // namespace linksec::stream::openssl::CLibraryUtils
