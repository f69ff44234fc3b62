// libFuzzer target for certificate loading from DER: certificates come from
// peers and from files, so any bytes must be refused or parsed without a
// fault, and a parsed certificate's common name must be readable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "platform/certstore/CertificateContext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using platform::certstore::CertificateContext;
    std::optional<CertificateContext> certificate;
    const std::uint32_t code = CertificateContext::fromDer(std::span<const std::uint8_t>(data, size), certificate);
    if ((code == 0) != certificate.has_value()) std::abort();
    if (certificate) {
        volatile size_t nameLength = certificate->subjectCommonName().size();
        (void)nameLength;
    }
    return 0;
}
