/*
 * Answers the per-connection proxy query from the current user's "Internet Settings" registry key.
 * internetQueryOption checks the handle, option and list first, then reads both values once and
 * fills the requested entries in list order. A failure part-way frees the texts already allocated,
 * so the caller owns nothing on error. Missing keys and values read as no proxy; other registry
 * errors are passed back.
 */
#include "platform/net/InternetOptions.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/memory/GlobalMemory.h"
#include "platform/registry/RegistryConstants.h"
#include "platform/registry/RegistryKey.h"
#include "platform/text/NativeText.h"
#include "platform/win32/Win32ErrorCodes.h"

namespace platform::net {

namespace {

using win32::Win32Error;

constexpr char16_t kInternetSettingsKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr char16_t kProxyEnableValue[] = u"ProxyEnable";
constexpr char16_t kProxyServerValue[] = u"ProxyServer";

// What the two options read: a missing key or value is "no proxy settings".
struct ProxySettings
{
    bool enabled = false;
    std::string server;
};

// A missing value leaves enabled untouched; a value that is not a 4-byte REG_DWORD reads as
// disabled, any non-zero DWORD as enabled.
Win32Error readProxyEnable(const registry::RegistryKey& key, bool& enabled)
{
    std::uint32_t type = 0;
    std::uint32_t value = 0;
    std::uint32_t size = sizeof(value);
    const Win32Error error = key.queryValue(kProxyEnableValue, &type, reinterpret_cast<std::uint8_t*>(&value), &size);
    if (error == win32::kErrorFileNotFound) return win32::kErrorSuccess;
    if (error != win32::kErrorSuccess) return error;
    enabled = type == registry::kRegDword && size == sizeof(value) && value != 0;
    return win32::kErrorSuccess;
}

Win32Error readProxyServer(const registry::RegistryKey& key, std::string& server)
{
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    Win32Error error = key.queryValue(kProxyServerValue, &type, nullptr, &size);
    if (error == win32::kErrorFileNotFound) return win32::kErrorSuccess;
    if (error != win32::kErrorSuccess) return error;
    // A value of another type leaves server empty rather than failing.
    if (type != registry::kRegSz && type != registry::kRegExpandSz) return win32::kErrorSuccess;
    // The first query gave only the size; one extra zeroed unit keeps the text terminated when the
    // stored value has no NUL (10 bytes give 6 units), and the u16string stops at the first NUL.
    std::vector<char16_t> units(size / sizeof(char16_t) + 1, u'\0');
    error = key.queryValue(kProxyServerValue, &type, reinterpret_cast<std::uint8_t*>(units.data()), &size);
    if (error != win32::kErrorSuccess) return error;
    std::u16string text(units.data());
    if (!text::toNativeText(text, server)) server.clear();
    return win32::kErrorSuccess;
}

// A missing key is success with the defaults (disabled, no server); ProxyEnable is read first and
// its error stops the read.
Win32Error readProxySettings(ProxySettings& settings)
{
    const registry::RegistryKey currentUser(registry::PredefinedKey::CurrentUser);
    registry::RegistryKey key;
    const Win32Error error = currentUser.openKey(kInternetSettingsKey, registry::kKeyRead, key);
    if (error == win32::kErrorFileNotFound) return win32::kErrorSuccess;
    if (error != win32::kErrorSuccess) return error;
    const Win32Error enableError = readProxyEnable(key, settings.enabled);
    if (enableError != win32::kErrorSuccess) return enableError;
    return readProxyServer(key, settings.server);
}

// A copy of the text from globalAlloc; null for an empty text (and when memory is short).
char* globalCopy(const std::string& text)
{
    if (text.empty()) return nullptr;
    auto* copy = static_cast<char*>(memory::globalAlloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Only kPerConnProxyServer entries among the first count carry allocated texts; entries from count
// on are not touched.
void freeTexts(PerConnectionOptionList& list, std::uint32_t count)
{
    for (std::uint32_t index = 0; index < count; ++index) {
        PerConnectionOption& option = list.options[index];
        if (option.option == kPerConnProxyServer) option.text = static_cast<char*>(memory::globalFree(option.text));
    }
}

}  // namespace

std::uint32_t internetQueryOption(void* internet, std::uint32_t option, void* buffer, std::uint32_t* bufferLength)
{
    // The handle and option are checked before the buffer, so a wrong option answers 12009 even
    // with a null buffer.
    if (internet != nullptr || option != kInternetOptionPerConnectionOption) return kErrorInternetInvalidOption;
    if (buffer == nullptr || bufferLength == nullptr || *bufferLength < sizeof(PerConnectionOptionList))
        return win32::kErrorInvalidParameter;
    auto& list = *static_cast<PerConnectionOptionList*>(buffer);
    if (list.size != sizeof(PerConnectionOptionList) || list.connection != nullptr || list.optionCount == 0 ||
        list.options == nullptr)
        return win32::kErrorInvalidParameter;

    ProxySettings settings;
    // The registry is read before any entry is filled, so a read error leaves every entry as the
    // caller set it.
    const Win32Error error = readProxySettings(settings);
    if (error != win32::kErrorSuccess) return error;

    for (std::uint32_t index = 0; index < list.optionCount; ++index) {
        PerConnectionOption& entry = list.options[index];
        switch (entry.option) {
        case kPerConnFlags:
            // kProxyTypeDirect is always set; with ProxyEnable non-zero the flags are 1 | 2 = 3.
            entry.number = kProxyTypeDirect | (settings.enabled ? kProxyTypeProxy : 0);
            break;
        case kPerConnProxyServer:
            entry.text = globalCopy(settings.server);
            // A null copy of an empty server is the normal "no text"; only a null copy of a
            // non-empty one means allocation failed.
            if (entry.text == nullptr && !settings.server.empty()) {
                freeTexts(list, index);
                return win32::kErrorNotEnoughMemory;
            }
            break;
        default:
            // Texts of earlier entries are freed; the entry at index keeps what the caller set.
            freeTexts(list, index);
            list.optionError = index;
            return win32::kErrorInvalidParameter;
        }
    }
    return win32::kErrorSuccess;
}

}  // namespace platform::net
