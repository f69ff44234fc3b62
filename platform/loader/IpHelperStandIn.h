#pragma once
// The entry point of the stand-in "IPHLPAPI.DLL": "GetAdaptersInfo"
// (platform/net/NetworkAdapters.h).

#include "platform/net/NetworkAdapters.h"

namespace platform::loader::iphlpapi {

using GetAdaptersInfoFunction = platform::net::GetAdaptersInfoFunction;

}  // namespace platform::loader::iphlpapi
