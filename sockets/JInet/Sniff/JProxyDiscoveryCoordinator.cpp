/*
 * Wires one director and one resolver together at construction, fills the director with the
 * creators' sniffer tasks at each start, and turns the director's finish or timeout into one call
 * to the discovery listener after forgetting lookups without an address.
 */
#include "sockets/JInet/Sniff/JProxyDiscoveryCoordinator.h"

#include "runtime/Shared/Code/QvResultCodes.h"

#include "sockets/JInet/Sniff/IProxyDiscoveryListener.h"
#include "sockets/JInet/Sniff/IProxySnifferCreator.h"
#include "sockets/JInet/Sniff/IScriptSnifferListener.h"
#include "sockets/JInet/Sniff/JProxyResolver.h"

namespace sockets::jinet {

JProxyDiscoveryCoordinator::JProxyDiscoveryCoordinator() : _resolver(std::make_shared<JProxyResolver>())
{
    _director.setListener(this);
    // The resolver's lookup tasks join this director, so they share the run's budget.
    _resolver->setDirector(&_director);
}

JProxyDiscoveryCoordinator::~JProxyDiscoveryCoordinator()
{
    // The director loses its listener first, so its cancel cannot call back into a coordinator
    // being destroyed.
    _director.setListener(nullptr);
    _director.cancel();
}

void JProxyDiscoveryCoordinator::setProxyCollector(IProxyCollector* collector)
{
    _resolver->setCollector(collector);
}

void JProxyDiscoveryCoordinator::setScriptCollector(std::shared_ptr<IScriptSnifferListener> collector)
{
    _scriptCollector = std::move(collector);
}

void JProxyDiscoveryCoordinator::start(jscheduler::IScheduler& scheduler, uint32 budgetMs)
{
    _director.clearPending();
    if (_creators) {
        for (const std::shared_ptr<IProxySnifferCreator>& creator : *_creators) {
            std::shared_ptr<jscheduler::JParallelTaskBase> task;
            if (creator && creator->createTask(_resolver, _scriptCollector, task) == QvError::eNoError)
                _director.addTask(task);
        }
    }
    _director.start(scheduler, budgetMs);
}

void JProxyDiscoveryCoordinator::cancel()
{
    _director.cancel();
    // Cancelled lookups are dropped too, so the next run starts them again.
    _resolver->forgetUnresolved();
}

QvString JProxyDiscoveryCoordinator::getSourceNames() const
{
    if (!_creators || _creators->empty()) return u"(none)";
    QvString names;
    for (const std::shared_ptr<IProxySnifferCreator>& creator : *_creators) {
        // The separator comes before every creator after the first name, null ones included: A,
        // null, B gives "A;;B".
        if (names.getLength() != 0) names += u";";
        if (creator) names += creator->getName();
    }
    return names;
}

void JProxyDiscoveryCoordinator::onFinished(int32)
{
    _endRun();
}

void JProxyDiscoveryCoordinator::onTimeout()
{
    _endRun();
}

void JProxyDiscoveryCoordinator::_endRun()
{
    _resolver->forgetUnresolved();
    if (_listener != nullptr) _listener->discoveryFinished();
}

} // namespace sockets::jinet
