#pragma once
// The wire format of fake SSL: cleartext dressed as TLS 1.0 records (type,
// version 3.1, big-endian length, payload). Three fixed handshake blocks open
// the connection, identical at both ends; a receiver only skips their length.
// The accepting side recognises a client by the first 76 bytes of its hello.

#include <span>

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::io::crypto::fakessl {

inline constexpr uint8 kHandshakeRecord = 22;
inline constexpr uint8 kDataRecord = 23;
inline constexpr uint8 kMajorVersion = 3;
inline constexpr uint8 kMinorVersion = 1;
inline constexpr uint32 kRecordHeaderSize = 5;
inline constexpr uint32 kMaxRecordPayload = 65535;

// What the classifier compares: the first 11 bytes, then up to byte 76.
inline constexpr uint32 kHelloPrefixSize = 11;
inline constexpr uint32 kHelloComparedSize = 76;

// 102 bytes: sent by the initiator on open.
std::span<const uint8> clientHello();
// 86 bytes: the acceptor's answer to the hello.
std::span<const uint8> serverAnswer();
// 21 bytes: the initiator's answer to the server answer.
std::span<const uint8> clientFinish();

} // namespace comm::io::crypto::fakessl
