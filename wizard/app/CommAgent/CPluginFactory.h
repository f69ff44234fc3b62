#pragma once
// The plugin factory of the framework: a name, two flags and the maker of its
// plugin class.
//
// kNotifyHostOnDeletion set: create hands out the plugin under a deleter that,
// when the last holder lets go, tells the host's onPluginDeleted, deletes the
// plugin and then tells the host's releaseAppRef; the factory keeps no reference.
// Clear: create keeps a strong copy of the plugin (and hands out that one while
// it is kept) until releaseInstance.
// kHoldsAppRef: the host takes an application reference for the plugin's life.

#include <functional>
#include <memory>
#include <mutex>

#include "wizard/app/CommAgent/IPlugin.h"
#include "wizard/app/CommAgent/IPluginFactory.h"

class CPluginFactory final : public IPluginFactory, public std::enable_shared_from_this<CPluginFactory>
{
public:
    static constexpr uint32 kNotifyHostOnDeletion = 1;
    static constexpr uint32 kHoldsAppRef = 2;

    // Makes one plugin; null when it cannot.
    using PluginMaker = std::function<std::unique_ptr<IPlugin>()>;

    static std::shared_ptr<CPluginFactory> make(const QvString& name, uint32 flags, PluginMaker maker);

    // eNoError; eNoMemory (2004) when the maker gives nothing.
    QvResult create(std::shared_ptr<IPlugin>& plugin) override;
    void setHost(const std::weak_ptr<IPluginDeletionSink>& host) override;
    void getName(QvString& name) const override;
    bool holdsAppRef() const override;
    QvResult releaseInstance() override;

    CPluginFactory(const QvString& name, uint32 flags, PluginMaker maker);

private:
    const QvString _name;
    const uint32 _flags;
    const PluginMaker _maker;
    std::mutex _lock;
    std::weak_ptr<IPluginDeletionSink> _host;   // guarded by _lock
    std::shared_ptr<IPlugin> _instance;         // guarded by _lock
};
