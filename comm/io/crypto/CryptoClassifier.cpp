/*
 * Decides from a peer's first bytes which crypto handler to create, and counts the protocol
 * versions it sees. classify checks for an SSL 2 hello, then for a TLS record, and compares a TLS
 * record against the fake-SSL client hello in two steps before settling on TLS. _create locks the
 * chosen creator and makes the handler.
 */
#include "comm/io/crypto/CryptoClassifier.h"

#include <algorithm>

#include "comm/io/crypto/FakeSslRecords.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::crypto {

namespace {

constexpr uint32 kRecordHeader = fakessl::kRecordHeaderSize;

bool isSsl2Hello(const uint8* bytes)
{
    return (bytes[0] & 0x80) != 0 && bytes[2] == 1 && bytes[3] == 3 && bytes[4] <= 3;
}

bool isTlsRecord(const uint8* bytes)
{
    return bytes[0] == fakessl::kHandshakeRecord && bytes[1] == 3 && bytes[2] <= 3;
}

bool matchesHello(const uint8* bytes, uint32 count)
{
    const auto hello = fakessl::clientHello();
    return std::equal(bytes, bytes + count, hello.begin());
}

} // namespace

CryptoClassifier::CryptoClassifier(std::weak_ptr<ICryptoHandlerCreator> tlsCreator,
                                   std::weak_ptr<ICryptoHandlerCreator> fakeSslCreator,
                                   std::shared_ptr<CryptoStats> stats)
    : _tlsCreator(std::move(tlsCreator)), _fakeSslCreator(std::move(fakeSslCreator)), _stats(std::move(stats))
{
}

int32 CryptoClassifier::classify(const QvMemBlock& received, std::shared_ptr<handler::IProtocolHandler>& out)
{
    out.reset();
    // Only the TLS creator is checked up front; a fake-SSL creator that has gone shows up only in
    // _create.
    if (_tlsCreator.expired()) return QvError::eVerifyFailed;
    const uint32 count = received.getSize();
    const uint8* bytes = received.getData();
    if (count < kRecordHeader) return QvStatus::eInProgress;
    if (isSsl2Hello(bytes)) {
        if (_stats) ++_stats->sslv2;
        return _create(_tlsCreator, out);
    }
    if (!isTlsRecord(bytes)) return QvStatus::eNo;
    // The short prefix is compared first, so a TLS record that differs from the fake hello goes to
    // TLS as soon as kHelloPrefixSize bytes are in, without waiting for kHelloComparedSize.
    if (count < fakessl::kHelloPrefixSize) return QvStatus::eInProgress;
    if (matchesHello(bytes, fakessl::kHelloPrefixSize)) {
        if (count < fakessl::kHelloComparedSize) return QvStatus::eInProgress;
        if (matchesHello(bytes, fakessl::kHelloComparedSize)) {
            if (_stats) ++_stats->fakessl;
            return _create(_fakeSslCreator, out);
        }
    }
    // bytes[2] is the minor version that isTlsRecord accepted.
    _countTlsVersion(bytes[2]);
    return _create(_tlsCreator, out);
}

void CryptoClassifier::_countTlsVersion(uint8 minor)
{
    if (!_stats) return;
    switch (minor) {
    case 0: ++_stats->sslv3; break;
    case 1: ++_stats->tlsv1_0; break;
    case 2: ++_stats->tlsv1_1; break;
    case 3: ++_stats->tlsv1_2; break;
    default: ++_stats->unknown; break;
    }
}

int32 CryptoClassifier::_create(const std::weak_ptr<ICryptoHandlerCreator>& creator,
                                std::shared_ptr<handler::IProtocolHandler>& out)
{
    const std::shared_ptr<ICryptoHandlerCreator> alive = creator.lock();
    if (!alive) return QvError::eVerifyFailed;
    const int32 code = alive->create(out);
    // Any non-failing answer from the creator becomes eYes.
    return qvFailed(code) ? code : QvStatus::eYes;
}

} // namespace comm::io::crypto
