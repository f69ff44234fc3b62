/*
 * Clears the caller's buffer first, so every failure after the argument checks leaves an empty
 * text. It then takes the URL from an injected detector when one is set, else from the WPAD
 * search.
 */
#include "platform/net/AutoProxyDetection.h"

#include <cstring>
#include <utility>

#include "platform/net/InjectedFunction.h"
#include "platform/net/WpadSearch.h"
#include "platform/win32/Win32ErrorCodes.h"

namespace platform::net {

namespace {

InjectedFunction<AutoProxyDetector>& injectedDetector()
{
    static InjectedFunction<AutoProxyDetector> detector;
    return detector;
}

}  // namespace

std::uint32_t detectAutoProxyUrl(char* url, std::uint32_t urlLength, std::uint32_t detectFlags)
{
    if (url == nullptr || urlLength == 0) return win32::kErrorInvalidParameter;
    url[0] = '\0';
    if ((detectFlags & (kAutoProxyDetectTypeDhcp | kAutoProxyDetectTypeDnsA)) == 0) {
        return win32::kErrorInvalidParameter;
    }

    // Called outside the lock: a detection may block for seconds.
    const AutoProxyDetector detector = injectedDetector().get();
    std::string found;
    // An empty detector means the default DNS and DHCP search.
    const std::uint32_t error = detector ? detector(detectFlags, found) : searchWpadUrl(detectFlags, found);
    if (error != 0) return error;
    // A size equal to urlLength fails, since the NUL needs one more byte: a 10-character URL needs
    // urlLength 11.
    if (found.size() >= urlLength) return win32::kErrorInsufficientBuffer;
    std::memcpy(url, found.c_str(), found.size() + 1);
    return 0;
}

AutoProxyDetector setAutoProxyDetectorForTesting(AutoProxyDetector detector)
{
    // Answers the detector that was in place, so a test can put it back afterwards.
    return injectedDetector().exchange(std::move(detector));
}

}  // namespace platform::net
