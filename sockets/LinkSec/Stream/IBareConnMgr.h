#pragma once
// A TLS context that makes connections for one role.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/LinkSec/IConnection.h"

namespace linksec::stream {

class IBareConnMgr
{
public:
    // A new connection in its handshake state. serverId is kept in the
    // connection; expectedName selects the certificate-name check.
    virtual QvResult createConnection(const QvMemBlock& serverId, const QvString& expectedName,
                                      std::shared_ptr<IConnection>& connection) = 0;
    virtual int32 getRole() = 0;
    virtual ~IBareConnMgr() = default;
};

} // namespace linksec::stream
