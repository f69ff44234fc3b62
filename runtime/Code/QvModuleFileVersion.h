#pragma once
// The file version of a module of this process (its version resource's
// dwFileVersionMS and dwFileVersionLS), used by the crash-dump writer.

#include "runtime/Shared/Code/QvTypes.h"

// Both outs are 0 first. Non-zero when the module has a version resource; 0 for
// a module without one (every module but this program's own).
int32 QvGetModuleFileVersion(const QvChar* moduleName, uint32& versionMS, uint32& versionLS);
