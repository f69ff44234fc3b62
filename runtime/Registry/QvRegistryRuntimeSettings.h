#pragma once
// The registry-backed reader of the runtime's switches, installed by the runtime
// globals as QvDebug's runtime-setting reader: the 32-bit value is looked up
// under "SOFTWARE/Vaskel/<area>/" and under its executable-specific sub-key
// "<executable file name>/"; the first found wins, in the order HKCU specific,
// HKCU, HKLM specific, HKLM.

#include "runtime/Shared/Code/QvTypes.h"

class QvRegistryRuntimeSettings
{
public:
    QvRegistryRuntimeSettings() = delete;

    // True and the value when found; false (value untouched) when not.
    static bool read(const QvChar* area, const QvChar* valueName, int32& value);
};
