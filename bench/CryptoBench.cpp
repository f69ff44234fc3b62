// Speed of the runtime's digests and cipher over one buffer: the own MD5, SHA-1
// through OpenSSL, and AES-128-CFB8 (which encrypts byte by byte).

#include <benchmark/benchmark.h>

#include <memory>

#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "runtime/Shared/NewCrypto/ICipher.h"
#include "runtime/Shared/NewCrypto/IHash.h"
#include "runtime/Shared/NewCrypto/QvAes128Cfb8Encryptor.h"
#include "runtime/Shared/NewCrypto/QvMd5Local.h"
#include "runtime/Shared/NewCrypto/QvSha1.h"
#include "runtime/Shared/NewCrypto/QvSymmetricKey.h"

namespace {

void hashBuffer(benchmark::State& state, IHash& hash)
{
    QvMemBlock input;
    // The input keeps whatever contents resize leaves and is never filled, so only its length
    // matters to the timing.
    input.resize(static_cast<uint32>(state.range(0)));
    for (auto _ : state) {
        // A fresh reader on each iteration starts at the buffer's beginning, so each digest covers
        // all range(0) bytes, and a fresh digest block receives each result.
        QvMemReader reader(input);
        QvMemBlock digest;
        QvMemWriter writer(digest);
        hash.digest(reader, writer);
        benchmark::DoNotOptimize(digest.getData());
    }
    // Throughput is counted in input bytes, so the 64 and 65536 byte cases compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Md5Local(benchmark::State& state)
{
    std::shared_ptr<IHash> hash;
    QvMd5Local::create(hash);
    hashBuffer(state, *hash);
}
BENCHMARK(BM_Md5Local)->Arg(64)->Arg(65536);

void BM_Sha1(benchmark::State& state)
{
    std::shared_ptr<IHash> hash;
    QvSha1::create(hash);
    hashBuffer(state, *hash);
}
BENCHMARK(BM_Sha1)->Arg(64)->Arg(65536);

void BM_Aes128Cfb8Encrypt(benchmark::State& state)
{
    QvMemBlock keyBytes;
    // The key is 16 bytes, as AES-128 takes, with the contents resize leaves; the IV below is 16
    // bytes in the same way.
    keyBytes.resize(16);
    QvMemReader keyReader(keyBytes);
    std::shared_ptr<IKey> key;
    QvSymmetricKey::create(keyReader, key);
    QvMemBlock iv;
    iv.resize(16);
    QvMemReader ivReader(iv);
    std::shared_ptr<ICipher> cipher;
    QvAes128Cfb8Encryptor::create(key, ivReader, cipher, 1);

    QvMemBlock input;
    input.resize(static_cast<uint32>(state.range(0)));
    // The one cipher object serves all iterations, and only the reader and output block are made
    // fresh each time.
    for (auto _ : state) {
        QvMemReader reader(input);
        QvMemBlock output;
        QvMemWriter writer(output);
        cipher->process(reader, writer);
        benchmark::DoNotOptimize(output.getData());
    }
    // Bytes are counted from the input size, so the figure can be set beside the two digests run
    // over the same sizes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Aes128Cfb8Encrypt)->Arg(64)->Arg(65536);

} // namespace
