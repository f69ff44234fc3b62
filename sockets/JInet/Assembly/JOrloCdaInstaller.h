#pragma once
// Installs the gateway protocol's custom CDA runner creator (service 116) as "ORLO CDA
// provider" unless the host has one.

#include "sockets/JInet/Assembly/JInetInstallableServiceBase.h"

namespace sockets::jinet {

class JOrloCdaInstaller : public JInetInstallableServiceBase
{
public:
    // preferFakeSsl: handed to the runner creator.
    explicit JOrloCdaInstaller(bool preferFakeSsl);
    JOrloCdaInstaller(const JOrloCdaInstaller&) = delete;
    JOrloCdaInstaller& operator=(const JOrloCdaInstaller&) = delete;

    int32 install(IJInetServiceHost& host) override;

private:
    bool _preferFakeSsl;
};

} // namespace sockets::jinet
