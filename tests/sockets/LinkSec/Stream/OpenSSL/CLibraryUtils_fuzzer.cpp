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

namespace {

namespace utils = linksec::stream::openssl::CLibraryUtils;

// The crypto library manager logs when it goes: it must go before the
// logging state does at exit.
void releaseManager()
{
    brqcrypto::openssl::LibraryMgr::exchangeInstanceForTesting(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!brqcrypto::openssl::LibraryMgr::getInstance() || utils::initLibrary().failed()) std::abort();
    std::atexit(releaseManager);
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
