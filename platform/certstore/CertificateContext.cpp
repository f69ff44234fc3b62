/*
 * Wraps OpenSSL certificates in contexts that each own one reference. fromDer decodes exactly one
 * DER certificate, taking it from the process-wide decoded-certificate cache when the same bytes
 * were seen before, and otherwise adding the whole certificate to that cache. fromX509 adopts a
 * certificate by taking a reference of its own. subjectCommonName reads the subject's last common
 * name as strict UTF-16 for host comparison.
 */
#include "platform/certstore/CertificateContext.h"

#include "platform/certstore/CertStoreErrorCodes.h"
#include "platform/certstore/DecodedCertificateCache.h"
#include "platform/openssl/OpensslErrorQueueMark.h"

#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <limits>
#include <string_view>

namespace platform::certstore {

namespace {

// Strict UTF-8 to UTF-16: overlong forms, surrogates and code points past
// U+10FFFF are refused, so a malformed name never compares equal to a host.
std::optional<std::u16string> utf16FromUtf8(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t codePoint = 0;
        char32_t minimum = 0;
        // The lead byte fixes the sequence length and the smallest code point that length may
        // carry; a byte of the form 10xxxxxx or 11111xxx cannot lead a sequence and is refused.
        if (lead < 0x80) {
            length = 1;
            codePoint = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
            minimum = 0x10000;
        } else {
            return std::nullopt;
        }
        // A sequence cut short by the end of the text is refused rather than read past it.
        if (text.size() - i < length) {
            return std::nullopt;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // The minimum refuses overlong forms: C0 80 decodes to 0, which is below 0x80, so it is
        // refused.
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
            return std::nullopt;
        }
        // Code points above the BMP become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(codePoint));
        }
        i += length;
    }
    return out;
}

}  // namespace

void CertificateContext::X509Free::operator()(X509* certificate) const
{
    X509_free(certificate);
}

std::uint32_t CertificateContext::fromDer(std::span<const std::uint8_t> der, std::optional<CertificateContext>& out)
{
    out.reset();
    if (der.empty()) {
        return kCryptEAsn1Eod;
    }
    // d2i_X509 takes its length as a long, so larger input could not be passed whole.
    if (der.size() > static_cast<std::size_t>(std::numeric_limits<long>::max())) {
        return kCryptEAsn1Corrupt;
    }
    platform::openssl::OpensslErrorQueueMark keepQueue;
    DecodedCertificateCache& cache = DecodedCertificateCache::instance();
    // A hit comes with a reference of the caller's own, which the new context takes over.
    if (X509* decoded = cache.find(der)) {
        out.emplace(CertificateContext(decoded));
        return kCertOk;
    }
    const unsigned char* cursor = der.data();
    X509* parsed = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
    if (parsed == nullptr) {
        return kCryptEAsn1BadTag;
    }
    // The context owns the parse from here on, so it is freed when trailing bytes cause the return
    // below.
    CertificateContext context(parsed);
    if (cursor != der.data() + der.size()) {
        return kCryptEAsn1Corrupt;
    }
    // Only whole certificates are kept, so a hit answers as this parse did.
    cache.add(der, parsed);
    out.emplace(std::move(context));
    return kCertOk;
}

std::optional<CertificateContext> CertificateContext::fromX509(X509* certificate)
{
    // The extra reference balances the X509_free the context does when it goes, leaving the
    // caller's own reference untouched.
    if (certificate == nullptr || X509_up_ref(certificate) != 1) {
        return std::nullopt;
    }
    return CertificateContext(certificate);
}

std::u16string CertificateContext::subjectCommonName() const
{
    platform::openssl::OpensslErrorQueueMark keepQueue;
    const X509_NAME* subject = X509_get_subject_name(_certificate.get());
    int index = -1;
    // Each search starts after the previous hit, so the loop ends with the index of the last
    // common name.
    for (int next = X509_NAME_get_index_by_NID(subject, NID_commonName, -1); next >= 0;
         next = X509_NAME_get_index_by_NID(subject, NID_commonName, next)) {
        index = next;
    }
    if (index < 0) {
        return {};
    }
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0) {
        return {};
    }
    std::string_view text(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
    std::optional<std::u16string> name;
    // A name holding a NUL is left empty, and the UTF-8 buffer is freed on every path past the
    // conversion.
    if (text.find('\0') == std::string_view::npos) {
        name = utf16FromUtf8(text);
    }
    OPENSSL_free(utf8);
    return name.value_or(std::u16string());
}

}  // namespace platform::certstore
