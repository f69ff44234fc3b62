#pragma once
// The status half of a startable plugin: the status, the result the plugin
// stopped with, and the status listeners, told on the plugin application's pool.
// The plugin derives from it and gives start, stop and canStop.

#include <memory>

#include "runtime/Shared/Threads/QvMutex.h"
#include "wizard/app/CommAgent/IPluginControl.h"
#include "wizard/app/CommAgent/IPluginStatusListener.h"
#include "wizard/app/CommAgent/ListenersManager.h"

class CPluginControlBase : public IPluginControl
{
public:
    // Takes the pool of the plugin application that exists now (none: listeners
    // can be added but are never told).
    CPluginControlBase();
    ~CPluginControlBase() override;

    QvResult getStatus(PluginStatus& status) override;
    // Under the control's mutex: a status equal to the current one does nothing;
    // otherwise logs "%s(%s)" at level 0 with "CPluginControlBase::setStatus()"
    // and the status name, stores it and tells every listener. eNoError.
    QvResult setStatus(PluginStatus status) override;
    QvResult addStatusListener(const std::shared_ptr<IPluginStatusListener>& listener) override;
    QvResult removeStatusListener(const std::shared_ptr<IPluginStatusListener>& listener) override;
    QvResult getStopResult(QvResult& out) override;

    // Keeps the result the plugin ends with; call before reporting ePS_Stopped.
    void setStopResult(const QvResult& result);

private:
    QvMutex _mutex;
    PluginStatus _status = ePS_Stopped;   // guarded by _mutex
    QvResult _stopResult;                 // guarded by _mutex
    ListenersManager<IPluginStatusListener> _listenersManager;
};
