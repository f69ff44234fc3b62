// The caller's and the server's share of an RPC call's parameters: a container
// with one string member turned into the call's qvxml text and read back, for the
// 100-character and the 64 KiB calls. Plain text is what calls carry most; the
// escaped variant has a character to escape every 16.
#include <benchmark/benchmark.h>

#include <string>

#include "comm/rpcapi/RpcSerializer.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Strings/QvString.h"

namespace {

QvContainer paramsOf(size_t characters, bool escaped)
{
    std::u16string text(characters, u'Q');
    if (escaped) {
        for (size_t index = 15; index < characters; index += 16) text[index] = u'&';
    }
    QvContainer params;
    params.setString(u"x", QvString(text.c_str()));
    return params;
}

void BM_Serialize(benchmark::State& state)
{
    const QvContainer params = paramsOf(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    QvMemStore text;
    for (auto _ : state) {
        benchmark::DoNotOptimize(comm::rpcapi::RpcSerializer::serialize(params, text).getCode());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.getSize());
}
BENCHMARK(BM_Serialize)->Args({100, 0})->Args({64 * 1024, 0})->Args({64 * 1024, 1});

void BM_Deserialize(benchmark::State& state)
{
    const QvContainer params = paramsOf(static_cast<size_t>(state.range(0)), state.range(1) != 0);
    QvMemStore text;
    comm::rpcapi::RpcSerializer::serialize(params, text);
    for (auto _ : state) {
        QvContainer loaded;
        benchmark::DoNotOptimize(comm::rpcapi::RpcSerializer::deserialize(text, loaded).getCode());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.getSize());
}
BENCHMARK(BM_Deserialize)->Args({100, 0})->Args({64 * 1024, 0})->Args({64 * 1024, 1});

} // namespace
