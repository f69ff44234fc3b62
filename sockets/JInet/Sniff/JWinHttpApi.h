#pragma once
// "winhttp.dll" bound late, from the system folder: the session calls and the
// evaluation of a proxy auto-configuration script for one URL. A function that
// is missing answers 120 (call not implemented); the others answer the Win32
// error, 0 for success, as the stand-in library does.

#include <string_view>

#include "platform/loader/SystemLibraries.h"
#include "platform/loader/WinHttpStandIn.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

class JWinHttpApi
{
public:
    static constexpr uint32 kErrorCallNotImplemented = 120;

    JWinHttpApi() = default;
    ~JWinHttpApi();
    JWinHttpApi(const JWinHttpApi&) = delete;
    JWinHttpApi& operator=(const JWinHttpApi&) = delete;

    // Loads the library and takes the three addresses; false when it does not load.
    bool load();

    uint32 open(std::u16string_view agent, uint32 accessType, platform::winhttp::WinHttpHandle& session) const;
    uint32 getProxyForUrl(platform::winhttp::WinHttpHandle session, std::u16string_view url,
                          const platform::winhttp::WinHttpAutoProxyOptions& options,
                          platform::winhttp::WinHttpProxyInfo& info) const;
    uint32 closeHandle(platform::winhttp::WinHttpHandle session) const;

private:
    platform::loader::ModuleHandle _module = nullptr;
    platform::loader::winhttp::WinHttpOpenFunction _open = nullptr;
    platform::loader::winhttp::WinHttpGetProxyForUrlFunction _getProxyForUrl = nullptr;
    platform::loader::winhttp::WinHttpCloseHandleFunction _closeHandle = nullptr;
};

} // namespace sockets::jinet
