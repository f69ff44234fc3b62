#pragma once
// The gateway protocol's creators, installed in this order under their names unless the
// host has the id already (skipped without a log line): 100 "ORLO spec provider", 101
// "ORLO cached spec provider", 102 "ORLO direct spec provider", 108 "ORLO socket
// provider", 110 "Probe socket provider", 111 "FFO socket provider". The first failure
// ends the run and is answered. Subclasses choose the connection-record provider creators.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JInet/Assembly/JInetInstallableServiceBase.h"

namespace sockets::jinet {

class JOrloInstallerBase : public JInetInstallableServiceBase
{
public:
    int32 install(IJInetServiceHost& host) override;

protected:
    explicit JOrloInstallerBase(bool preferFakeSsl);

    bool _getPreferFakeSsl() const { return _preferFakeSsl; }
    // The connection-record provider creator of service 100, 101 or 102.
    virtual QvResult _createSpecProviderCreator(int32 serviceId, std::shared_ptr<IJInetService>& creator) = 0;

private:
    bool _preferFakeSsl;
};

} // namespace sockets::jinet
