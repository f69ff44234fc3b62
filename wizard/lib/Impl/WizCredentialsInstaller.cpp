/*
 * Builds four fresh service installers from the socket library on each call and installs them into
 * one session, after the credentials acquirer. The fake-SSL preference passed to both gateway
 * installers comes from the option fixed at construction. The same installer object can therefore
 * serve any number of sessions.
 */
#include "wizard/lib/Impl/WizCredentialsInstaller.h"

#include "sockets/JInet/Assembly/JInetInterface.h"
#include "sockets/JInet/Interface/IJInetInstallableService.h"
#include "wizard/lib/Impl/WizCredentialsAcquirer.h"

using sockets::jinet::IJInetInstallableService;
using sockets::jinet::IJInetService;
using sockets::jinet::JInetInterface;

QvResult WizCredentialsInstaller::installInto(int32 sessionId,
                                              const std::shared_ptr<sockets::jinet::ConnectionSpec>& spec) const
{
    const bool preferFakeSsl = _option != 0;
    std::shared_ptr<IJInetInstallableService> orlo;
    std::shared_ptr<IJInetInstallableService> cda;
    std::shared_ptr<IJInetInstallableService> ssl;
    std::shared_ptr<IJInetInstallableService> udp;
    // With a spec, the gateway installer is bound to that spec; without one, the library picks the
    // spec itself.
    int32 made = spec ? JInetInterface::createOrloInstallerExplicitSpec(orlo, spec, preferFakeSsl)
                      : JInetInterface::createOrloInstaller(orlo, preferFakeSsl);
    // Each creation runs only if every earlier one succeeded. The first failing code is returned
    // before anything is installed.
    if (qvSucceeded(made)) made = JInetInterface::createOrloCdaInstaller(cda, preferFakeSsl);
    if (qvSucceeded(made)) made = JInetInterface::createSslInstaller(ssl);
    if (qvSucceeded(made)) made = JInetInterface::createTestUdpInstaller(udp);
    if (qvFailed(made)) return QvResult::errorReturned(made, QV_LOCATION);

    const std::shared_ptr<IJInetService> services[] = {_acquirer, orlo, cda, ssl, udp};
    for (const std::shared_ptr<IJInetService>& service : services) {
        // An entry left null is skipped, for example the acquirer when setAcquirer was never
        // called.
        if (!service) continue;
        const int32 installed = JInetInterface::installService(sessionId, service);
        // The loop returns at once and does not undo services already installed into the session.
        if (qvFailed(installed)) return QvResult::errorReturned(installed, QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}
