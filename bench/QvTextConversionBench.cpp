// UTF-8 to UTF-16 and back through QvString, 64 KB of ASCII, Latin with CJK,
// runs of emoji, and emoji as people write them (between spaces, with skin
// tones, variation selectors and joined families): the conversions of every
// file name, registry text and log line.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runtime/Shared/Strings/QvString.h"

namespace {

const std::string& sampleText(int64_t kind)
{
    static const std::vector<std::string> samples = [] {
        const char* pieces[] = {"The proxy at gateway.example.com answered 407; retrying with NTLM. ",
                                "Proxy-Einstellungen für Büro überprüft; 接続設定を確認しました。代理服务器 ",
                                "\xF0\x9F\x98\x80\xF0\x9F\x9A\x80\xF0\x9F\x8C\x8D\xF0\x9F\x93\xA1 ",
                                "\xF0\x9F\x98\x80 \xF0\x9F\x9A\x80 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD \xE2\x9D\xA4\xEF\xB8\x8F "
                                "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7 "
                                "\xF0\x9F\x8C\x8D \xF0\x9F\x93\xA1 "};
        std::vector<std::string> texts;
        for (const char* piece : pieces) {
            std::string text;
            while (text.size() < 65536) text += piece;
            texts.push_back(text);
        }
        return texts;
    }();
    return samples[static_cast<std::size_t>(kind)];
}

void BM_UTF8ToUTF16(benchmark::State& state)
{
    const std::string& text = sampleText(state.range(0));
    QvString wide;
    for (auto _ : state) {
        wide.assignUTF8(text.data(), static_cast<int32>(text.size()));
        benchmark::DoNotOptimize(wide.getText());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_UTF8ToUTF16)->DenseRange(0, 3);

void BM_UTF16ToUTF8(benchmark::State& state)
{
    const std::string& text = sampleText(state.range(0));
    const QvString wide(text.c_str());
    std::vector<char> narrow(text.size() + 1);
    for (auto _ : state) {
        uint32 written = 0;
        wide.toUTF8(narrow.data(), static_cast<uint32>(narrow.size()), &written, true);
        benchmark::DoNotOptimize(narrow.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_UTF16ToUTF8)->DenseRange(0, 3);

} // namespace
