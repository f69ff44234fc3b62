#pragma once
// The registry of services by interface id. It keeps no service alive: a
// service lives as long as its owners hold it.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "wizard/app/CommAgent/InterfaceId.h"

class IServicesManager
{
public:
    static constexpr InterfaceId kInterfaceId{0x361ea1a6, 0xfa215736, 0x8e30d589, 0xd88cbd3b};

    virtual ~IServicesManager() = default;

    // False: the manager lives in this process.
    virtual bool isProxy() const { return false; }
    // QvStatus::eYes (1001).
    virtual QvResult check() const { return QvResult(QvStatus::eYes); }

    // Registers the service under the id; the pointer must point at the
    // interface type the id names (addService in PluginLookup.h makes sure).
    // eNoError; eExists (2009) when the id is registered already.
    virtual QvResult addService(const InterfaceId& id, const std::shared_ptr<void>& service) = 0;
    // eNotFound (2008) for an id never registered; otherwise eNoError with the
    // service, or with an empty pointer once its owners let it go.
    virtual QvResult getService(const InterfaceId& id, std::shared_ptr<void>& service) = 0;
};
