#pragma once
// Makes the crypto protocol handler of one connection, already opened.

#include <memory>

#include "comm/io/handler/IProtocolHandler.h"

namespace comm::io::crypto {

class ICryptoHandlerCreator
{
public:
    virtual ~ICryptoHandlerCreator() = default;
    // 2000 with the opened handler in out, or the failure.
    virtual int32 create(std::shared_ptr<handler::IProtocolHandler>& out) = 0;
};

} // namespace comm::io::crypto
