/*
 * Forwards each connection record that the record store reports to the sink set through
 * setSpecSink, after converting it to the flat ConnectionSpec form and adding any proxy
 * credentials the factory finds through the authentication provider. attach makes this object the
 * store's listener and first unregisters it from any store held before. The destructor unregisters
 * it too, so the store is left with no pointer to a destroyed host. The sink is held weakly under
 * _sinkMutex because setSpecSink and onSpecRecorded may run on different threads. A record that
 * arrives while no live sink is set is dropped before any conversion work.
 */
#include "sockets/JInet/Assembly/JConnSpecMonitorHost.h"

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Assembly/JInetServiceFactory.h"
#include "sockets/JInet/Assembly/JInstallerFailure.h"
#include "sockets/JInet/Auth/JAuthProvider.h"
#include "sockets/JInet/Auth/JUserCredentials.h"
#include "sockets/JInet/Interface/IJInetConnectionSpecSink.h"
#include "sockets/JInet/Interface/IJInetServiceFactory.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Sniff/IConnectionSpecStore.h"

namespace sockets::jinet {

JConnSpecMonitorHost::~JConnSpecMonitorHost()
{
    if (_store) {
        _store->setListener(nullptr);
    }
}

int32 JConnSpecMonitorHost::getServiceId() const
{
    return JInetServiceId::eConnSpecMonitorHost;
}

void JConnSpecMonitorHost::attach(std::shared_ptr<IConnectionSpecStore> store,
                                  std::shared_ptr<JAuthProvider> authProvider)
{
    // Detaching from the previous store first means a second attach leaves no old store still
    // pointing at this object.
    if (_store) {
        _store->setListener(nullptr);
    }
    _store = std::move(store);
    _authProvider = std::move(authProvider);
    // An empty store is accepted; the host then simply never receives records.
    if (_store) {
        _store->setListener(this);
    }
}

void JConnSpecMonitorHost::setSpecSink(const std::shared_ptr<IJInetConnectionSpecSink>& sink)
{
    std::lock_guard<std::mutex> lock(_sinkMutex);
    _sink = sink;
}

void JConnSpecMonitorHost::onSpecRecorded(const std::shared_ptr<JConnectionSpec>& spec)
{
    std::shared_ptr<IJInetConnectionSpecSink> sink;
    {
        std::lock_guard<std::mutex> lock(_sinkMutex);
        // The sink is promoted while the lock is held and used outside it, so it stays alive for
        // the whole call even if setSpecSink replaces it meanwhile, and the sink callback never
        // holds up setSpecSink.
        sink = _sink.lock();
    }
    if (!sink || !spec) {
        return;
    }

    const std::shared_ptr<IJInetServiceFactory> factory = JInetServiceFactory::get();
    // Stays empty when there is no provider or the lookup finds nothing, and the sink then
    // receives these empty credentials.
    JUserCredentials credentials;
    if (_authProvider) {
        JUserCredentials known;
        if (factory->getProxyCredentials(spec, *_authProvider, known)) {
            // known is read only when the lookup returned true, and its three fields are copied
            // one by one into the empty credentials.
            credentials.getFirst() = known.getFirst();
            credentials.getSecond() = known.getSecond();
            credentials.getThird() = known.getThird();
        }
    }

    std::shared_ptr<ConnectionSpec> flatSpec;
    const QvResult converted = factory->createFlatConnectionSpec(*spec, flatSpec);
    // A failed conversion, or a success that produced no record, is reported and the record is not
    // delivered.
    if (converted.failed() || !flatSpec) {
        reportCreationFailure(converted, QV_LOCATION);
        return;
    }
    sink->onConnectionSpec(flatSpec, credentials.getFirst(), credentials.getSecond(), credentials.getThird());
}

} // namespace sockets::jinet
