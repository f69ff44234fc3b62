#pragma once
// The step of the installers that stand for one service: nothing to do when the host
// has the id already, else the service is made and installed under its name (with the
// log lines of installNamedService). Answers eNoError or the install's failure.

#include <memory>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JInetInstallableServiceBase.h"
#include "sockets/JInet/Interface/IJInetServiceHost.h"

namespace sockets::jinet {

// makeService is called only when the service is missing: making some services has
// effects of its own (the configuration logs its creation).
template <typename MakeService>
int32 installIfAbsent(IJInetServiceHost& host, int32 serviceId, const QvChar* name, MakeService makeService)
{
    if (host.getService(serviceId)) {
        return QvError::eNoError;
    }
    const int32 code = JInetInstallableServiceBase::installNamedService(host, makeService(), name);
    return qvFailed(code) ? code : QvError::eNoError;
}

} // namespace sockets::jinet
