#pragma once
// The states a startable plugin reports to its status listeners.

#include "runtime/Shared/Code/QvTypes.h"

enum PluginStatus : int32
{
    ePS_Stopped = 0,
    ePS_Started = 1,
    ePS_Failed = 2,
};

// "ePS_Stopped", "ePS_Started", "ePS_Failed"; "unknown" for any other value.
const QvChar* getPluginStatusName(PluginStatus status);
