#pragma once
// A named maker of one kind of plugin, registered with the plugin host.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

class IPlugin;
class IPluginDeletionSink;

class IPluginFactory
{
public:
    virtual ~IPluginFactory() = default;

    // Makes the plugin: eNoError with it, or the failure (plugin left empty).
    virtual QvResult create(std::shared_ptr<IPlugin>& plugin) = 0;
    // The host's sink that a plugin's deletion is reported to.
    virtual void setHost(const std::weak_ptr<IPluginDeletionSink>& host) = 0;
    virtual void getName(QvString& name) const = 0;
    // Whether a plugin of this factory holds an application reference while it lives.
    virtual bool holdsAppRef() const = 0;
    // Drops the instance the factory keeps (if any); eNoError.
    virtual QvResult releaseInstance() = 0;
};

// What the plugin host hears of the deletion of a plugin whose factory notifies it.
class IPluginDeletionSink
{
public:
    virtual ~IPluginDeletionSink() = default;

    // Before the plugin is deleted.
    virtual void onPluginDeleted(IPluginFactory& factory) = 0;
    // After the plugin is deleted: gives back the application reference it held.
    virtual void releaseAppRef(IPluginFactory& factory) = 0;
};
