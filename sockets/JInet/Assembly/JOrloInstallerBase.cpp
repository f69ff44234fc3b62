/*
 * Walks a fixed table of the gateway protocol's creators, making each one the host lacks and
 * installing it under its display name. Spec provider entries are built by the subclass hook, so
 * the subclass decides which connection records are offered. Socket provider entries always come
 * from the service factory. The table's order is the install order, so earlier entries are already
 * in the host when later ones are installed.
 */
#include "sockets/JInet/Assembly/JOrloInstallerBase.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JInetServiceFactory.h"
#include "sockets/JInet/Assembly/JInstallerFailure.h"
#include "sockets/JInet/Connect/IJInetConnectionProviderCreatorInit.h"
#include "sockets/JInet/Interface/IJInetServiceFactory.h"
#include "sockets/JInet/Interface/IJInetServiceHost.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"

namespace sockets::jinet {

namespace {

// One row of the install table: the service id, the name handed to installNamedService, and
// whether the subclass hook builds the entry.
struct NamedCreator
{
    int32 serviceId;
    const QvChar* name;
    bool isSpecProvider;
};

constexpr NamedCreator kCreators[] = {
    {JInetServiceId::eOrloSpecProviderCreator, u"ORLO spec provider", true},
    {JInetServiceId::eOrloCachedSpecProviderCreator, u"ORLO cached spec provider", true},
    {JInetServiceId::eOrloDirectSpecProviderCreator, u"ORLO direct spec provider", true},
    {JInetServiceId::eOrloSocketProviderCreator, u"ORLO socket provider", false},
    {JInetServiceId::eProbeSocketProviderCreator, u"Probe socket provider", false},
    {JInetServiceId::eFfoSocketProviderCreator, u"FFO socket provider", false},
};

} // namespace

JOrloInstallerBase::JOrloInstallerBase(bool preferFakeSsl)
    : _preferFakeSsl(preferFakeSsl)
{
}

int32 JOrloInstallerBase::install(IJInetServiceHost& host)
{
    for (const NamedCreator& entry : kCreators) {
        if (host.getService(entry.serviceId)) {
            continue;
        }
        std::shared_ptr<IJInetService> creator;
        QvResult made;
        if (entry.isSpecProvider) {
            made = _createSpecProviderCreator(entry.serviceId, creator);
        } else {
            // The factory answers the init interface, which is then stored as an IJInetService so
            // that both kinds of entry go through the same check and install below.
            std::shared_ptr<IJInetConnectionProviderCreatorInit> socketProviderCreator;
            made = JInetServiceFactory::get()->createSocketProviderCreator(entry.serviceId, socketProviderCreator);
            creator = socketProviderCreator;
        }
        // reportCreationFailure turns a success without an object into eNoMemory, so this return
        // is always a failure code.
        if (made.failed() || !creator) {
            return reportCreationFailure(made, QV_LOCATION);
        }
        const int32 code = installNamedService(host, creator, entry.name);
        if (qvFailed(code)) {
            return code;
        }
    }
    return QvError::eNoError;
}

} // namespace sockets::jinet
