/*
 * Binds three WinHTTP functions at run time. load loads winhttp.dll from the system folder once
 * and looks up each entry point; each wrapper forwards to its pointer, or answers
 * kErrorCallNotImplemented when that pointer is null. The module stays loaded until the object is
 * destroyed.
 */
#include "sockets/JInet/Sniff/JWinHttpApi.h"

#include "runtime/Code/QvLoadLibrary.h"

namespace sockets::jinet {

JWinHttpApi::~JWinHttpApi()
{
    if (_module != nullptr) platform::loader::freeLibrary(_module);
}

bool JWinHttpApi::load()
{
    namespace winhttp = platform::loader::winhttp;
    // A second load reuses the module already held but looks the addresses up again.
    if (_module == nullptr &&
        QvLoadLibrary::loadLibrary(u"winhttp.dll", QvLoadLibrary::kSystemFolder, _module).failed())
        return false;
    _open = platform::loader::entryPointAs<winhttp::WinHttpOpenFunction>(
        platform::loader::getProcAddress(_module, "WinHttpOpen"));
    _getProxyForUrl = platform::loader::entryPointAs<winhttp::WinHttpGetProxyForUrlFunction>(
        platform::loader::getProcAddress(_module, "WinHttpGetProxyForUrl"));
    _closeHandle = platform::loader::entryPointAs<winhttp::WinHttpCloseHandleFunction>(
        platform::loader::getProcAddress(_module, "WinHttpCloseHandle"));
    // True even when some addresses were not found; each call checks its own pointer.
    return true;
}

uint32 JWinHttpApi::open(std::u16string_view agent, uint32 accessType,
                         platform::winhttp::WinHttpHandle& session) const
{
    if (_open == nullptr) return kErrorCallNotImplemented;
    // No proxy name or bypass list, and no flags.
    return _open(agent, accessType, u"", u"", 0, session);
}

uint32 JWinHttpApi::getProxyForUrl(platform::winhttp::WinHttpHandle session, std::u16string_view url,
                                   const platform::winhttp::WinHttpAutoProxyOptions& options,
                                   platform::winhttp::WinHttpProxyInfo& info) const
{
    if (_getProxyForUrl == nullptr) return kErrorCallNotImplemented;
    return _getProxyForUrl(session, url, options, info);
}

uint32 JWinHttpApi::closeHandle(platform::winhttp::WinHttpHandle session) const
{
    if (_closeHandle == nullptr) return kErrorCallNotImplemented;
    return _closeHandle(session);
}

} // namespace sockets::jinet
