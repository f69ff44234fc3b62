// libFuzzer target for the TLS layer's certificate loading: trusted
// certificates and the local identity are PEM text read from files, so any
// text must be refused or loaded without a fault. The first byte picks the
// role of the identity; the rest is the text.
#include <openssl/ssl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "runtime/Shared/NewCrypto/OpenSSL/LibraryMgr.h"
#include "sockets/LinkSec/Stream/OpenSSL/CLibraryUtils.h"

namespace utils = linksec::stream::openssl::CLibraryUtils;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The crypto library manager logs when it goes, and at exit the thread's
    // logging state is gone before any exit handler runs: a reference that is
    // never dropped keeps the manager for the whole process.
    static const auto* const kept =
        new std::shared_ptr<brqcrypto::openssl::LibraryMgr>(brqcrypto::openssl::LibraryMgr::getInstance());
    if (!*kept || utils::initLibrary().failed()) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 16) return 0;
    const bool clientRole = (data[0] & 1) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_method()), SSL_CTX_free);
    if (!context) std::abort();
    utils::addTrustedCerts(text, context.get());
    utils::loadIdentity(text, clientRole, context.get());

    std::size_t offset = 0;
    std::size_t length = 0;
    if (utils::findPemBlock(text, 0, utils::kCertificateBegin, utils::kCertificateEnd, data[0] & 2, offset, length)
            .succeeded() &&
        (offset > text.size() || length > text.size() - offset)) {
        std::abort();
    }
    return 0;
}
