#pragma once
// Makes the accepting side's fake-SSL handler for a connection that the
// classifier recognised by its hello.

#include "comm/io/crypto/ICryptoHandlerCreator.h"
#include "comm/io/crypto/UpperStackFactory.h"

namespace comm::io::crypto {

class FakeSSLHandlerCreator final : public ICryptoHandlerCreator
{
public:
    explicit FakeSSLHandlerCreator(UpperStackFactory upper) : _upper(std::move(upper)) {}

    // An opened acceptor: 2000, 2004, or the open's failure.
    int32 create(std::shared_ptr<handler::IProtocolHandler>& out) override;

private:
    UpperStackFactory _upper;
};

} // namespace comm::io::crypto
