/*
 * Adds the gateway protocol's CDA runner creator to a host through installIfAbsent, passing on the
 * preferFakeSsl choice given at construction.
 */
#include "sockets/JInet/Assembly/JOrloCdaInstaller.h"

#include "sockets/JInet/Assembly/JInstallIfAbsent.h"
#include "sockets/JInet/Assembly/JOrloCdaRunnerCreator.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"

namespace sockets::jinet {

JOrloCdaInstaller::JOrloCdaInstaller(bool preferFakeSsl)
    : _preferFakeSsl(preferFakeSsl)
{
}

int32 JOrloCdaInstaller::install(IJInetServiceHost& host)
{
    // The lambda reads _preferFakeSsl when it runs, and it runs only when the host lacks service
    // 116, so no creator is built needlessly.
    return installIfAbsent(host, JInetServiceId::eCustomCdaRunnerCreator, u"ORLO CDA provider",
                           [this] { return std::make_shared<JOrloCdaRunnerCreator>(_preferFakeSsl); });
}

} // namespace sockets::jinet
