#pragma once
// The entry points of the stand-in "WININET.DLL": "DetectAutoProxyUrl"
// (platform/net/AutoProxyDetection.h) and "InternetQueryOptionA"
// (platform/net/InternetOptions.h).

#include "platform/net/AutoProxyDetection.h"
#include "platform/net/InternetOptions.h"

namespace platform::loader::wininet {

using DetectAutoProxyUrlFunction = platform::net::DetectAutoProxyUrlFunction;
using InternetQueryOptionFunction = platform::net::InternetQueryOptionFunction;

}  // namespace platform::loader::wininet
