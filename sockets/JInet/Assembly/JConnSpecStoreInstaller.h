#pragma once
// Installs a connection-record store (service 404) over the host's configuration.

#include "sockets/JInet/Assembly/JInetInstallableServiceBase.h"

namespace sockets::jinet {

class JConnSpecStoreInstaller : public JInetInstallableServiceBase
{
public:
    JConnSpecStoreInstaller() = default;
    JConnSpecStoreInstaller(const JConnSpecStoreInstaller&) = delete;
    JConnSpecStoreInstaller& operator=(const JConnSpecStoreInstaller&) = delete;

    int32 install(IJInetServiceHost& host) override;
};

} // namespace sockets::jinet
