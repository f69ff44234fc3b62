#pragma once
// The entry point of the stand-in "WININET.DLL": "DetectAutoProxyUrl"
// (platform/net/AutoProxyDetection.h).

#include "platform/net/AutoProxyDetection.h"

namespace platform::loader::wininet {

using DetectAutoProxyUrlFunction = platform::net::DetectAutoProxyUrlFunction;

}  // namespace platform::loader::wininet
