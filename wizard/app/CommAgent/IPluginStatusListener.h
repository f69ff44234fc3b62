#pragma once
// Told of the status changes of a startable plugin, on a thread of the plugin
// application's pool (never on the thread that changed the status), in order.
// It may be called shortly after it was removed.

#include "runtime/Shared/Code/IFoundationObject.h"
#include "wizard/app/CommAgent/PluginStatus.h"

class IPluginStatusListener : public IFoundationObject
{
public:
    // A failure is logged at level 2 by the caller and changes nothing else.
    virtual QvResult statusChangeEvent(PluginStatus status) = 0;
};
