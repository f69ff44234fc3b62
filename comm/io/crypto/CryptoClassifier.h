#pragma once
// The accepting side's look at the first bytes a peer sends: an SSL 2 hello or
// a TLS record gets a TLS handler, the fake-SSL client hello a fake-SSL
// handler, anything else neither. The caller keeps the received bytes while
// the answer is 1005 and owns the opened handler on 1001.

#include <memory>

#include "comm/io/crypto/CryptoStats.h"
#include "comm/io/crypto/ICryptoHandlerCreator.h"
#include "runtime/Shared/Memory/QvMemBlock.h"

namespace comm::io::crypto {

class CryptoClassifier
{
public:
    CryptoClassifier(std::weak_ptr<ICryptoHandlerCreator> tlsCreator, std::weak_ptr<ICryptoHandlerCreator> fakeSslCreator,
                     std::shared_ptr<CryptoStats> stats);
    virtual ~CryptoClassifier() = default;

    // 1001 with a handler in out; 1005 while more bytes are needed to decide;
    // 1000 for bytes of neither protocol; 2022 when a creator has gone; or the
    // creator's failure. Counts the protocol versions it recognises.
    int32 classify(const QvMemBlock& received, std::shared_ptr<handler::IProtocolHandler>& out);

private:
    int32 _create(const std::weak_ptr<ICryptoHandlerCreator>& creator, std::shared_ptr<handler::IProtocolHandler>& out);
    void _countTlsVersion(uint8 minor);

    std::weak_ptr<ICryptoHandlerCreator> _tlsCreator;
    std::weak_ptr<ICryptoHandlerCreator> _fakeSslCreator;
    std::shared_ptr<CryptoStats> _stats;
};

} // namespace comm::io::crypto
