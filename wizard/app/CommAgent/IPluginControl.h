#pragma once
// The start-and-stop half of a startable plugin. CPluginControlBase gives the
// status and listener operations; start, stop and canStop are the plugin's own.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Container/QvContainer.h"
#include "wizard/app/CommAgent/InterfaceId.h"
#include "wizard/app/CommAgent/PluginStatus.h"

class IPluginStatusListener;

class IPluginControl
{
public:
    static constexpr InterfaceId kInterfaceId{0xedfb843e, 0x08e4643c, 0xa2437607, 0xc17f1586};

    virtual ~IPluginControl() = default;

    // False: the control lives in this process.
    virtual bool isProxy() const { return false; }
    // QvStatus::eYes (1001).
    virtual QvResult check() const { return QvResult(QvStatus::eYes); }

    virtual QvResult start(const QvContainer& parameters) = 0;
    virtual QvResult stop(const QvContainer& parameters) = 0;
    virtual QvResult canStop(bool& canStop) = 0;

    virtual QvResult getStatus(PluginStatus& status) = 0;
    // Changing to another status tells every status listener; eNoError.
    virtual QvResult setStatus(PluginStatus status) = 0;
    // eNoError; ePreconditionFailed (2021) for null; eExists (2009) when registered.
    virtual QvResult addStatusListener(const std::shared_ptr<IPluginStatusListener>& listener) = 0;
    // eNoError; eNotFound (2008) when not registered.
    virtual QvResult removeStatusListener(const std::shared_ptr<IPluginStatusListener>& listener) = 0;

    // out = the result the plugin stopped with: eNoError unless the plugin set
    // another before it reported ePS_Stopped. Answers eNoError.
    virtual QvResult getStopResult(QvResult& out) = 0;
};
