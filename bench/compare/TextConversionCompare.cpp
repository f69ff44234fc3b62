// UTF-8 to UTF-16 and back, 1 MB of text, against ICU's conversions with the same
// replacement character: plain ASCII, Latin with CJK, and emoji as people
// write them: each one between spaces, with skin tones, variation selectors
// and joined families (pairs, three-byte units and lone ASCII units in turn,
// which is harder than an unbroken run of pairs).

#include <unicode/ustring.h>

#include <string>
#include <vector>

#include "bench/compare/SideBySide.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

constexpr std::size_t kTextBytes = std::size_t{1} << 20;
constexpr int kRepeats = 8;

std::string repeatToSize(const std::string& piece)
{
    std::string text;
    while (text.size() + piece.size() <= kTextBytes) text += piece;
    return text;
}

struct Sample
{
    const char* name;
    std::string utf8;
};

void compareSample(const Sample& sample)
{
    const auto byteCount = static_cast<int32>(sample.utf8.size());
    QvString wide;
    std::vector<UChar> peerWide(sample.utf8.size() + 1);
    int32_t peerLength = 0;

    qvbench::printRow(qvbench::compare(std::string("UTF-8 to UTF-16, ") + sample.name,
                                       [&] {
                                           for (int i = 0; i < kRepeats; ++i)
                                               wide.assignUTF8(sample.utf8.data(), byteCount);
                                       },
                                       [&] {
                                           for (int i = 0; i < kRepeats; ++i) {
                                               UErrorCode status = U_ZERO_ERROR;
                                               u_strFromUTF8WithSub(peerWide.data(), static_cast<int32_t>(peerWide.size()),
                                                                    &peerLength, sample.utf8.data(), byteCount, 0xFFFD,
                                                                    nullptr, &status);
                                           }
                                       }),
                      "ICU");

    std::vector<char> narrow(sample.utf8.size() + 1);
    qvbench::printRow(qvbench::compare(std::string("UTF-16 to UTF-8, ") + sample.name,
                                       [&] {
                                           for (int i = 0; i < kRepeats; ++i) {
                                               uint32 written = 0;
                                               wide.toUTF8(narrow.data(), static_cast<uint32>(narrow.size()), &written,
                                                           true);
                                           }
                                       },
                                       [&] {
                                           for (int i = 0; i < kRepeats; ++i) {
                                               UErrorCode status = U_ZERO_ERROR;
                                               int32_t written = 0;
                                               u_strToUTF8WithSub(narrow.data(), static_cast<int32_t>(narrow.size()),
                                                                  &written, peerWide.data(), peerLength, 0xFFFD, nullptr,
                                                                  &status);
                                           }
                                       }),
                      "ICU");
}

} // namespace

int main()
{
    // glibc adapts its limits only to blocks up to 32 MB: a larger one would leave them as they start.
    qvbench::warmHeap(size_t{24} << 20);
    const std::vector<Sample> samples = {
        {"ASCII", repeatToSize("The proxy at gateway.example.com answered 407; retrying with NTLM. ")},
        {"Latin+CJK", repeatToSize("Proxy-Einstellungen für Büro überprüft; 接続設定を確認しました。代理服务器 ")},
        {"emoji", repeatToSize("\xF0\x9F\x98\x80 \xF0\x9F\x9A\x80 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD \xE2\x9D\xA4\xEF\xB8\x8F "
                               "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 "
                               "\xF0\x9F\x8C\x8D \xF0\x9F\x93\xA1 ")},
    };
    for (const Sample& sample : samples) compareSample(sample);
    return 0;
}
