#pragma once
// The server identity of a list of gateway addresses: the SHA-1 digest of their texts
// (JAddress::getHostOrAddress), each written as a counted UTF-8 string (big-endian
// 32-bit byte count, then the bytes).

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

class QvMemStore;

namespace sockets::jinet {

// The store holds exactly the 20 digest bytes afterwards. eNoError; the failures of
// QvSha1::create (ePreconditionFailed without the crypto library), of writing the
// texts and of the digest, which leave the store empty.
QvResult digestAddressTexts(const std::vector<QvString>& texts, QvMemStore& digest);

} // namespace sockets::jinet
