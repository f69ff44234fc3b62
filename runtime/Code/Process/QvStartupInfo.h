#pragma once
// The startup information of a launch (the Windows STARTUPINFOW record with
// the creation flags that travel with it). The window, desktop and
// standard-handle fields of the Windows record have no meaning for a Linux
// child and are not kept; a child always gets this process's standard
// descriptors.

#include "runtime/Shared/Code/QvTypes.h"

struct QvStartupInfo
{
    // Added to the launch's creation flags (CREATE_SUSPENDED makes the child
    // wait for resume; the others have no effect here).
    uint32 extraCreationFlags = 0;
};
