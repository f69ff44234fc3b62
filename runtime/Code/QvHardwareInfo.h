#pragma once
// Hardware facts the runtime binds keys to.

#include <vector>

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

class QvHardwareInfo
{
public:
    QvHardwareInfo() = delete;

    // One text of 12 lower-case hexadecimal digits (the first six address
    // bytes) per Ethernet (6) or IEEE 802.11 (71) adapter, in the order the
    // system lists its adapters. The list is cleared first. GetAdaptersInfo of
    // "iphlpapi.dll" (system folder, freed after the query); ERROR_NOT_SUPPORTED
    // (50) when the library or the function is missing; a failed query gives
    // its Win32 error under the name "GetAdaptersInfo".
    static QvResult getMacAddresses(std::vector<QvString>& addresses);
};
