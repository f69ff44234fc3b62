/*
 * Tests the per-connection option query: proxy flags and proxy server text read from the current
 * user's Internet Settings key. Each test runs under a TemporaryRegistryRoot, so the helpers write
 * ProxyEnable and ProxyServer there and query sees only those values. query goes the way a caller
 * does: it loads wininet.dll and kernel32.dll through the loader, calls InternetQueryOptionA and
 * frees the returned text with GlobalFree. The second test calls internetQueryOption directly to
 * see how unknown options, handles, sizes and connections are refused.
 */
#include "platform/net/InternetOptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/loader/Kernel32StandIn.h"
#include "platform/loader/SystemLibraries.h"
#include "platform/loader/WinInetStandIn.h"
#include "platform/registry/RegistryConstants.h"
#include "platform/registry/RegistryKey.h"
#include "platform/win32/Win32ErrorCodes.h"
#include "tests/support/TemporaryRegistryRoot.h"

namespace platform::net {
namespace internet_options_test {

constexpr char16_t kSettingsKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

class InternetOptionsTest : public ::testing::Test
{
protected:
    // Opens the settings key with all access, creating it if it is missing. Each setter opens its
    // own key.
    registry::RegistryKey settingsKey()
    {
        registry::RegistryKey key;
        EXPECT_EQ(registry::RegistryKey(registry::PredefinedKey::CurrentUser)
                      .createKey(kSettingsKey, registry::kKeyAllAccess, key),
                  0u);
        return key;
    }
    void setProxyEnable(std::uint32_t value)
    {
        // ProxyEnable is written as a REG_DWORD of the value's four raw bytes.
        EXPECT_EQ(settingsKey().setValue(u"ProxyEnable", registry::kRegDword, reinterpret_cast<const std::uint8_t*>(&value),
                                         sizeof(value)),
                  0u);
    }
    void setProxyServer(const std::u16string& text)
    {
        // The REG_SZ size is in bytes and includes the UTF-16 NUL, so a 5-character text is
        // (5+1)×2 = 12 bytes.
        EXPECT_EQ(settingsKey().setValue(u"ProxyServer", registry::kRegSz, reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                         static_cast<std::uint32_t>((text.size() + 1) * sizeof(char16_t))),
                  0u);
    }

    // Queries flags and proxy text through the library table, as a caller does.
    std::uint32_t query(std::uint32_t& flags, std::string& server)
    {
        loader::ModuleHandle module = nullptr;
        EXPECT_EQ(loader::loadLibrary("wininet.dll", module), 0u);
        const auto queryOption = loader::entryPointAs<loader::wininet::InternetQueryOptionFunction>(
            loader::getProcAddress(module, "InternetQueryOptionA"));
        loader::ModuleHandle kernel32 = nullptr;
        EXPECT_EQ(loader::loadLibrary("kernel32.dll", kernel32), 0u);
        const auto globalFree = loader::entryPointAs<loader::kernel32::GlobalFreeFunction>(
            loader::getProcAddress(kernel32, "GlobalFree"));
        EXPECT_NE(queryOption, nullptr);
        EXPECT_NE(globalFree, nullptr);

        // Two options are asked for in one call: the flags come back in number and the proxy
        // server in text.
        PerConnectionOption options[2];
        options[0].option = kPerConnFlags;
        options[1].option = kPerConnProxyServer;
        PerConnectionOptionList list;
        list.optionCount = 2;
        list.options = options;
        // size starts at exactly the list's size; one byte less is refused in the second test.
        std::uint32_t size = sizeof(list);
        const std::uint32_t error = queryOption(nullptr, kInternetOptionPerConnectionOption, &list, &size);
        flags = options[0].number;
        // A null text means no proxy server is set, and "<null>" stands for that case in
        // comparisons.
        server = options[1].text != nullptr ? options[1].text : "<null>";
        // The returned text belongs to the caller and is freed with GlobalFree, which returns null
        // here even when the text itself was null.
        EXPECT_EQ(globalFree(options[1].text), nullptr);
        return error;
    }

    // Redirects the registry for the fixture's lifetime, so each test starts with no Internet
    // Settings values.
    qvtest::TemporaryRegistryRoot root;
};

TEST_F(InternetOptionsTest, ReadsTheProxyFlagAndTextOfTheCurrentUser)
{
    std::uint32_t flags = 0;
    std::string server;
    EXPECT_EQ(query(flags, server), 0u);
    // With nothing set, the flags are only kProxyTypeDirect and no server text is returned.
    EXPECT_EQ(flags, kProxyTypeDirect);
    EXPECT_EQ(server, "<null>");

    setProxyServer(u"http=proxy.test:8080;socks=s\u00e9.test:1080");
    EXPECT_EQ(query(flags, server), 0u);
    EXPECT_EQ(flags, kProxyTypeDirect);
    // The UTF-16 value comes back as UTF-8, so é becomes the two bytes C3 A9.
    EXPECT_EQ(server, "http=proxy.test:8080;socks=s\xC3\xA9.test:1080");

    setProxyEnable(1);
    EXPECT_EQ(query(flags, server), 0u);
    // ProxyEnable=1 adds kProxyTypeProxy to kProxyTypeDirect rather than replacing it.
    EXPECT_EQ(flags, kProxyTypeDirect | kProxyTypeProxy);

    setProxyEnable(0);
    // An empty ProxyServer counts as no server at all, giving a null text again.
    setProxyServer(u"");
    EXPECT_EQ(query(flags, server), 0u);
    EXPECT_EQ(flags, kProxyTypeDirect);
    EXPECT_EQ(server, "<null>");
}

TEST_F(InternetOptionsTest, RefusesWhatItDoesNotKnow)
{
    setProxyServer(u"proxy.test:80");
    PerConnectionOption options[2];
    options[0].option = kPerConnProxyServer;
    options[1].option = 3;   // the bypass list: not kept here
    PerConnectionOptionList list;
    list.optionCount = 2;
    list.options = options;
    std::uint32_t size = sizeof(list);
    // One unknown option fails the whole query. optionError holds the index of the bad option (1),
    // and the known option before it is given no text.
    EXPECT_EQ(internetQueryOption(nullptr, kInternetOptionPerConnectionOption, &list, &size),
              win32::kErrorInvalidParameter);
    EXPECT_EQ(list.optionError, 1u);
    EXPECT_EQ(options[0].text, nullptr);

    int handle = 0;
    list.optionCount = 1;
    // A non-null handle is refused here, and so is option number 38, with
    // kErrorInternetInvalidOption.
    EXPECT_EQ(internetQueryOption(&handle, kInternetOptionPerConnectionOption, &list, &size), kErrorInternetInvalidOption);
    EXPECT_EQ(internetQueryOption(nullptr, 38, &list, &size), kErrorInternetInvalidOption);
    // A size one byte short of the list is an invalid parameter.
    std::uint32_t small = sizeof(list) - 1;
    EXPECT_EQ(internetQueryOption(nullptr, kInternetOptionPerConnectionOption, &list, &small),
              win32::kErrorInvalidParameter);
    // A list that names a connection is refused; the earlier calls with the default connection
    // succeed.
    list.connection = "dial-up";
    EXPECT_EQ(internetQueryOption(nullptr, kInternetOptionPerConnectionOption, &list, &size),
              win32::kErrorInvalidParameter);
    // A null list is refused as an invalid parameter.
    EXPECT_EQ(internetQueryOption(nullptr, kInternetOptionPerConnectionOption, nullptr, &size),
              win32::kErrorInvalidParameter);
}

} // namespace internet_options_test
} // namespace platform::net
