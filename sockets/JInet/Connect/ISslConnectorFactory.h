#pragma once
// Makes the TLS connector stages of the connection engine ("SSL" service 122, and the
// host's "Fake SSL" service 121).

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Interface/IJInetService.h"

class QvMemBlock;

namespace sockets::jinet {

class JConnectorStageBase;

class ISslConnectorFactory : public IJInetService
{
public:
    // A new TLS connector stage for the server (its 16-byte id and the host name to check
    // its certificate against). eNoError with the stage, or the failure with none.
    virtual QvResult createConnector(const QvMemBlock& serverId, const QvString& hostName,
                                     std::shared_ptr<JConnectorStageBase>& stage) = 0;
};

} // namespace sockets::jinet
