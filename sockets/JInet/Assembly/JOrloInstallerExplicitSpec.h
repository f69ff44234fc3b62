#pragma once
// Installs the gateway protocol's creators (see JOrloInstallerBase) with
// connection-record provider creators that always offer one given connection record.

#include "sockets/JInet/Assembly/JOrloInstallerBase.h"

namespace sockets::jinet {

class JConnectionSpec;

class JOrloInstallerExplicitSpec : public JOrloInstallerBase
{
public:
    JOrloInstallerExplicitSpec(std::shared_ptr<JConnectionSpec> spec, bool preferFakeSsl);
    JOrloInstallerExplicitSpec(const JOrloInstallerExplicitSpec&) = delete;
    JOrloInstallerExplicitSpec& operator=(const JOrloInstallerExplicitSpec&) = delete;

protected:
    QvResult _createSpecProviderCreator(int32 serviceId, std::shared_ptr<IJInetService>& creator) override;

private:
    std::shared_ptr<JConnectionSpec> _spec;
};

} // namespace sockets::jinet
