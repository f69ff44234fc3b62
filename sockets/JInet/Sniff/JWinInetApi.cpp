/*
 * Binds two WinINet functions at run time. load loads wininet.dll from the system folder once and
 * looks up the ANSI option query and DetectAutoProxyUrl; each wrapper answers
 * kErrorCallNotImplemented when its pointer is null. The module is freed on destruction.
 */
#include "sockets/JInet/Sniff/JWinInetApi.h"

#include "runtime/Code/QvLoadLibrary.h"

namespace sockets::jinet {

JWinInetApi::~JWinInetApi()
{
    if (_module != nullptr) platform::loader::freeLibrary(_module);
}

bool JWinInetApi::load()
{
    if (_module == nullptr &&
        QvLoadLibrary::loadLibrary(u"wininet.dll", QvLoadLibrary::kSystemFolder, _module).failed())
        return false;
    _internetQueryOption = platform::loader::entryPointAs<platform::loader::wininet::InternetQueryOptionFunction>(
        platform::loader::getProcAddress(_module, "InternetQueryOptionA"));
    _detectAutoProxyUrl = platform::loader::entryPointAs<platform::loader::wininet::DetectAutoProxyUrlFunction>(
        platform::loader::getProcAddress(_module, "DetectAutoProxyUrl"));
    // True even when an address is missing; each wrapper checks its own pointer.
    return true;
}

uint32 JWinInetApi::internetQueryOption(void* internet, uint32 option, void* buffer, uint32* bufferLength) const
{
    if (_internetQueryOption == nullptr) return kErrorCallNotImplemented;
    return _internetQueryOption(internet, option, buffer, bufferLength);
}

uint32 JWinInetApi::detectAutoProxyUrl(char* url, uint32 urlLength, uint32 detectFlags) const
{
    if (_detectAutoProxyUrl == nullptr) return kErrorCallNotImplemented;
    // The caller's buffer and its length are passed through unchanged.
    return _detectAutoProxyUrl(url, urlLength, detectFlags);
}

} // namespace sockets::jinet
