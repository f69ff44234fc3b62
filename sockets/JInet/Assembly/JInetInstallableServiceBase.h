#pragma once
// The common base of installers: id 0, and the routine that installs one service with a log line.

#include <memory>

#include "sockets/JInet/Interface/IJInetInstallableService.h"

namespace sockets::jinet {

class IJInetServiceHost;

class JInetInstallableServiceBase : public IJInetInstallableService
{
public:
    int32 getServiceId() const override;

    // Installs the service into the host unless its id is already taken there.
    // Logs "Service <name> already installed" (level 1) and answers eExists when the host
    // has the id; else logs "Installing service <name>" (level 1), installs, and logs
    // "Failed to install service <name>" (level 2) when that does not answer eNoError.
    // Answers the host's code; eNullPointer for an empty service.
    static int32 installNamedService(IJInetServiceHost& host, const std::shared_ptr<IJInetService>& service,
                                     const QvChar* name);
};

} // namespace sockets::jinet
