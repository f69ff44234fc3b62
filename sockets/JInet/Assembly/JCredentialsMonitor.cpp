/*
 * Watches the product's registry key for changes. start opens the key for notification, creates a
 * registry monitor through the service factory, gives it a JCredentialsMonitorAgent over the
 * credentials store and registers it with the coordinator. The monitor is kept in _monitor, which
 * makes later start calls return at once and lets the destructor remove it from the coordinator.
 * Every failure in start is logged or reported and leaves _monitor empty, so a later call runs the
 * whole sequence again.
 */
#include "sockets/JInet/Assembly/JCredentialsMonitor.h"

#include "platform/registry/RegistryConstants.h"
#include "platform/registry/RegistryKey.h"
#include "runtime/Registry/QvClearEntry.h"
#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Assembly/JCredentialsMonitorAgent.h"
#include "sockets/JInet/Assembly/JInetServiceFactory.h"
#include "sockets/JInet/Assembly/JInstallerFailure.h"
#include "sockets/JInet/Interface/IJInetProductConfig.h"
#include "sockets/JInet/Interface/IJInetServiceFactory.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "sockets/JInet/Sniff/IRegMonitor.h"
#include "sockets/JInet/Sniff/IRegMonitorCoordinator.h"

namespace sockets::jinet {

namespace {

// The product's key opened only for change notification, the way every registry entry
// opens its key (path form, view flags, failure text).
class NotifyKeyOpener : public QvClearEntry
{
public:
    using QvClearEntry::QvClearEntry;

    QvResult open(platform::registry::RegistryKey& key) const
    {
        return _openKey(platform::registry::kKeyNotify, key);
    }
};

} // namespace

JCredentialsMonitor::JCredentialsMonitor(std::shared_ptr<IRegMonitorCoordinator> coordinator,
                                         std::shared_ptr<JInetConfig> config)
    : _coordinator(std::move(coordinator))
    , _config(std::move(config))
{
}

JCredentialsMonitor::~JCredentialsMonitor()
{
    // Both pointers are checked: without a coordinator nothing was registered, and without a
    // monitor start never reached registration.
    if (_monitor && _coordinator) {
        _coordinator->removeMonitor(_monitor.get());
    }
}

int32 JCredentialsMonitor::getServiceId() const
{
    return JInetServiceId::eCredentialsMonitor;
}

void JCredentialsMonitor::start(const std::shared_ptr<IUserCredentialsStore>& store)
{
    // Returns quietly, with nothing logged, when already started or when there is no coordinator.
    if (_monitor || !_coordinator) {
        return;
    }
    // A missing configuration and a configuration without a product config both end in the
    // eNotInitialized log below.
    const std::shared_ptr<IJInetProductConfig> product = _config ? _config->getProductConfig() : nullptr;
    if (!product) {
        QvResult::logResult(2, QvResult::errorReturned(QvError::eNotInitialized, QV_LOCATION), QV_LOCATION);
        return;
    }

    // Any root selector other than 0 means the user's hive here, unlike the four-way
    // selector of the registry entries.
    const auto root = product->getRegistryRoot() != 0 ? platform::registry::PredefinedKey::CurrentUser
                                                      : platform::registry::PredefinedKey::LocalMachine;
    platform::registry::RegistryKey key;
    // A temporary opener is built from the product's key path and the chosen root, and it fills
    // key in place.
    const QvResult opened = NotifyKeyOpener(product->getRegistryKey(), root).open(key);
    if (opened.failed()) {
        QvResult::logResult(2, QvResult::errorReturned(opened, QV_LOCATION), QV_LOCATION);
        return;
    }

    std::shared_ptr<IRegMonitor> monitor;
    const QvResult made = JInetServiceFactory::get()->createRegMonitor(monitor);
    // The report is made for its logging only; its code is dropped because start returns nothing.
    if (made.failed() || !monitor) {
        reportCreationFailure(made, QV_LOCATION);
        return;
    }
    monitor->setName(QvString(kMonitorName));
    // The agent holds the same store that start was given, so each change notice reloads that
    // store.
    monitor->setListener(std::make_shared<JCredentialsMonitorAgent>(store));
    // The opened key moves into the monitor, so the local key is no longer usable after this line.
    monitor->setKey(std::move(key));
    // _monitor is set, and the listener and key are already in place, before the coordinator
    // receives the monitor.
    _monitor = monitor;
    _coordinator->addMonitor(monitor);
}

} // namespace sockets::jinet
