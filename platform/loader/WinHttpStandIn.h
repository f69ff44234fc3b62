#pragma once
// The entry points of the stand-in "winhttp.dll": "WinHttpOpen",
// "WinHttpGetProxyForUrl" and "WinHttpCloseHandle"
// (platform/winhttp/WinHttpProxyForUrl.h).

#include "platform/winhttp/WinHttpProxyForUrl.h"

namespace platform::loader::winhttp {

using WinHttpOpenFunction = platform::winhttp::WinHttpOpenFunction;
using WinHttpGetProxyForUrlFunction = platform::winhttp::WinHttpGetProxyForUrlFunction;
using WinHttpCloseHandleFunction = platform::winhttp::WinHttpCloseHandleFunction;

}  // namespace platform::loader::winhttp
