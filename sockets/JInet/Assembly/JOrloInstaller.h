#pragma once
// Installs the gateway protocol's creators (see JOrloInstallerBase) with the
// connection-record provider creators that discover the connection method.

#include "sockets/JInet/Assembly/JOrloInstallerBase.h"

namespace sockets::jinet {

class JOrloInstaller : public JOrloInstallerBase
{
public:
    // preferFakeSsl: the gateway protocol descriptor prefers the "Fake SSL" connector.
    explicit JOrloInstaller(bool preferFakeSsl);
    JOrloInstaller(const JOrloInstaller&) = delete;
    JOrloInstaller& operator=(const JOrloInstaller&) = delete;

protected:
    QvResult _createSpecProviderCreator(int32 serviceId, std::shared_ptr<IJInetService>& creator) override;
};

} // namespace sockets::jinet
