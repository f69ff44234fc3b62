/*
 * Builds the three fixed fake-SSL handshake records at compile time from one template, and exposes
 * each as a read-only span over static storage that both ends share.
 */
#include "comm/io/crypto/FakeSslRecords.h"

#include <array>

namespace comm::io::crypto::fakessl {

namespace {

// One handshake record: the header, a handshake message header of the given
// type, then filler bytes that a receiver never reads.
template <std::size_t Total>
constexpr std::array<uint8, Total> fixedRecord(uint8 messageType, uint8 seed)
{
    // Total must leave room for the 5-byte header and the 4-byte message header, and the record
    // length must fit the two length bytes.
    static_assert(Total > kRecordHeaderSize + 4 && Total - kRecordHeaderSize <= 0xFFFF);
    std::array<uint8, Total> bytes{};
    // For the 102-byte hello, the record length is 97 (bytes 3 and 4 are 0 and 97) and the message
    // length is 93; for the 86-byte answer they are 81 and 77; for the 21-byte finish, 16 and 12.
    const std::size_t recordLength = Total - kRecordHeaderSize;
    const std::size_t messageLength = recordLength - 4;
    bytes[0] = kHandshakeRecord;
    bytes[1] = kMajorVersion;
    bytes[2] = kMinorVersion;
    bytes[3] = static_cast<uint8>(recordLength >> 8);
    bytes[4] = static_cast<uint8>(recordLength);
    bytes[5] = messageType;
    bytes[6] = 0;
    bytes[7] = static_cast<uint8>(messageLength >> 8);
    bytes[8] = static_cast<uint8>(messageLength);
    bytes[9] = kMajorVersion;
    bytes[10] = kMinorVersion;
    // The filler wraps modulo 256.
    for (std::size_t i = 11; i < Total; ++i) bytes[i] = static_cast<uint8>(seed + i * 37);
    return bytes;
}

constexpr auto kClientHello = fixedRecord<102>(1, 0x5A);
constexpr auto kServerAnswer = fixedRecord<86>(2, 0xA5);
constexpr auto kClientFinish = fixedRecord<21>(16, 0x3C);

} // namespace

std::span<const uint8> clientHello()
{
    return kClientHello;
}

std::span<const uint8> serverAnswer()
{
    return kServerAnswer;
}

std::span<const uint8> clientFinish()
{
    return kClientFinish;
}

} // namespace comm::io::crypto::fakessl
