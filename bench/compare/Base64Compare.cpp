// Base64 of 1 MB against OpenSSL's EVP block encoder and decoder, with the text
// in the project's UTF-16 form on both sides (the peer widens what it encodes and
// narrows what it decodes). Outputs are reused from round to round.

#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "bench/compare/SideBySide.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Strings/QvBase64.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

constexpr std::size_t kByteCount = std::size_t{1} << 20;
constexpr int kRepeats = 8;

void peerEncode(const std::vector<uint8>& bytes, std::vector<unsigned char>& narrow, std::u16string& text)
{
    narrow.resize((bytes.size() + 2) / 3 * 4 + 1);
    const int length = EVP_EncodeBlock(narrow.data(), bytes.data(), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    for (int index = 0; index < length; ++index) text[static_cast<std::size_t>(index)] = narrow[static_cast<std::size_t>(index)];
}

void peerDecode(const std::u16string& text, std::vector<unsigned char>& narrow, std::vector<unsigned char>& bytes)
{
    narrow.resize(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) narrow[index] = static_cast<unsigned char>(text[index]);
    bytes.resize(text.size() / 4 * 3);
    int length = EVP_DecodeBlock(bytes.data(), narrow.data(), static_cast<int>(narrow.size()));
    // The block decoder counts the padding as zero bytes.
    for (std::size_t index = text.size(); length > 0 && index > 0 && text[index - 1] == u'='; --index) --length;
    bytes.resize(static_cast<std::size_t>(length < 0 ? 0 : length));
}

} // namespace

int main()
{
    // glibc adapts its limits only to blocks up to 32 MB: a larger one would leave them as they start.
    qvbench::warmHeap(size_t{24} << 20);
    std::vector<uint8> bytes(kByteCount);
    std::mt19937 random(34);
    for (uint8& byte : bytes) byte = static_cast<uint8>(random());

    QvString text;
    std::vector<unsigned char> narrow;
    std::u16string peerText;
    qvbench::printRow(qvbench::compare("Base64 encode 1 MB",
                                       [&] {
                                           for (int i = 0; i < kRepeats; ++i)
                                               QvBase64::encode(text, bytes.data(), static_cast<uint32>(bytes.size()), 0);
                                       },
                                       [&] {
                                           for (int i = 0; i < kRepeats; ++i) peerEncode(bytes, narrow, peerText);
                                       }),
                      "OpenSSL EVP");

    QvMemBlock decoded;
    std::vector<unsigned char> peerBytes;
    qvbench::printRow(qvbench::compare("Base64 decode 1 MB",
                                       [&] {
                                           for (int i = 0; i < kRepeats; ++i) QvBase64::decode(decoded, text);
                                       },
                                       [&] {
                                           for (int i = 0; i < kRepeats; ++i) peerDecode(peerText, narrow, peerBytes);
                                       }),
                      "OpenSSL EVP");
    // A fresh output each time: the heap hands out new memory on both sides.
    qvbench::printRow(qvbench::compare("Base64 decode 1 MB, fresh output",
                                       [&] {
                                           for (int i = 0; i < kRepeats; ++i) {
                                               QvMemBlock fresh;
                                               QvBase64::decode(fresh, text);
                                           }
                                       },
                                       [&] {
                                           for (int i = 0; i < kRepeats; ++i) {
                                               std::vector<unsigned char> fresh;
                                               peerDecode(peerText, narrow, fresh);
                                           }
                                       }),
                      "OpenSSL EVP");
    return 0;
}
