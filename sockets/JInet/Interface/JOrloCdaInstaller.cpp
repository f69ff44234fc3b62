#include "sockets/JInet/Interface/JOrloCdaInstaller.h"

#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Interface/JInstallIfAbsent.h"
#include "sockets/JInet/Interface/JOrloCdaRunnerCreator.h"

namespace sockets::jinet {

JOrloCdaInstaller::JOrloCdaInstaller(bool preferFakeSsl)
    : _preferFakeSsl(preferFakeSsl)
{
}

int32 JOrloCdaInstaller::install(IJInetServiceHost& host)
{
    // The lambda reads _preferFakeSsl through this at the moment it runs.
    return installIfAbsent(host, JInetServiceId::eCustomCdaRunnerCreator, u"ORLO CDA provider",
                           [this] { return std::make_shared<JOrloCdaRunnerCreator>(_preferFakeSsl); });
}

} // namespace sockets::jinet
