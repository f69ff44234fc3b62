#pragma once
// A plugin: an object made on demand by a named factory (IPluginFactory.h) and
// handed out by the plugin host, which answers for its interfaces by id.

#include <memory>

#include "runtime/Shared/Code/IFoundationObject.h"
#include "wizard/app/CommAgent/InterfaceId.h"

class IPlugin : public IFoundationObject, public std::enable_shared_from_this<IPlugin>
{
public:
    // The plugin identity.
    static constexpr InterfaceId kInterfaceId{0x27dc63c3, 0x4c019320, 0x6be96188, 0xf642bfe7};

    // out = the interface the id names, sharing the plugin's ownership; the
    // pointer points at that interface type (queryPluginInterface in
    // PluginLookup.h casts it back). eInvalidType (2026) for an id the plugin
    // does not support; out is left alone then.
    virtual QvResult queryInterface(const InterfaceId& id, std::shared_ptr<void>& out) = 0;
};
