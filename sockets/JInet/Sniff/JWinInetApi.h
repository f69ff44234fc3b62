#pragma once
// "wininet.dll" bound late, from the system folder: the per-connection proxy
// options (InternetQueryOptionA) and the auto-proxy detection
// (DetectAutoProxyUrl). Either function may be missing; a call then answers 120
// (call not implemented). The calls answer the Win32 error number, 0 for
// success, as the stand-in library does.

#include "platform/loader/SystemLibraries.h"
#include "platform/loader/WinInetStandIn.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

class JWinInetApi
{
public:
    static constexpr uint32 kErrorCallNotImplemented = 120;

    JWinInetApi() = default;
    ~JWinInetApi();
    JWinInetApi(const JWinInetApi&) = delete;
    JWinInetApi& operator=(const JWinInetApi&) = delete;

    // Loads the library and takes both addresses; false when it does not load.
    bool load();

    uint32 internetQueryOption(void* internet, uint32 option, void* buffer, uint32* bufferLength) const;
    uint32 detectAutoProxyUrl(char* url, uint32 urlLength, uint32 detectFlags) const;

private:
    platform::loader::ModuleHandle _module = nullptr;
    platform::loader::wininet::InternetQueryOptionFunction _internetQueryOption = nullptr;
    platform::loader::wininet::DetectAutoProxyUrlFunction _detectAutoProxyUrl = nullptr;
};

} // namespace sockets::jinet
