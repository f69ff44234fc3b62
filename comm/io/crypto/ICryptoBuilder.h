#pragma once
// What an io assembler asks of a crypto builder: the crypto handler that secures
// one connection. The io factory makes the builder and hands it to its assembler.

#include <memory>

#include "comm/io/stack/IIoStackComponent.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::io::crypto {

class ICryptoBuilder
{
public:
    virtual ~ICryptoBuilder() = default;
    // A new, opened crypto handler for the server host ("name:port"); the peer's
    // certificate name is checked against suffix (empty: the default check).
    // 2000 with the handler in out, else the failure and out empty.
    virtual int32 createHandler(const QvString& host, const QvString& suffix,
                                std::shared_ptr<stack::IIoStackComponent>& out) = 0;
};

} // namespace comm::io::crypto
