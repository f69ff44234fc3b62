/*
 * Checks WizCdaSettings directly: setUserProxy keeps the proxy as given, except that any type
 * other than 0, 1 or 2 is stored as 0, and each of the eight switches keeps its own byte.
 */
#include "wizard/lib/Impl/WizCdaSettings.h"

#include <gtest/gtest.h>

namespace {

using sockets::jinet::JProxyDef;
using sockets::jinet::JProxyType;

// Types 0, 1 and 2 are stored as given, while 3 and −1 become 0. The host, addresses and port are
// kept either way, and the set succeeds even for a bad type.
TEST(WizCdaSettingsTest, KeepsTheUserProxyWithOnlyHttpOrSocksAsType)
{
    struct Case
    {
        int32 type;
        int32 stored;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        JProxyDef proxy;
        // Casting out-of-range integers into the enumeration produces the bad types that the
        // setter has to replace.
        proxy.type = static_cast<JProxyType>(c.type);
        proxy.host = u"proxy.test";
        proxy.ipv4 = 0x0A000001;
        proxy.ipv6[0] = 0xFE;
        proxy.port = 3128;
        WizCdaSettings settings;
        EXPECT_EQ(settings.setUserProxy(proxy).getCode(), QvError::eNoError);
        JProxyDef expected = proxy;
        expected.type = static_cast<JProxyType>(c.stored);
        EXPECT_EQ(settings.getUserProxy(), expected);
    }
}

// Each switch is set to a different value from its neighbour, so a getter reading another switch's
// byte would fail.
TEST(WizCdaSettingsTest, EachSwitchHasItsOwnByte)
{
    WizCdaSettings settings;
    settings.setEnableDPD(1);
    settings.setEnableWpad(0);
    // A value of 2 is stored as given, not clamped to 0 or 1.
    settings.setEnablePac(2);
    settings.setEnableInternalPacParser(0);
    settings.setEnableExternalPacParser(1);
    settings.setEnableBrowserSearch(0);
    settings.setEnableRegistrySearch(1);
    settings.setEnableDirectConnect(0);
    EXPECT_EQ(settings.getEnableDPD(), 1);
    EXPECT_EQ(settings.getEnableWpad(), 0);
    EXPECT_EQ(settings.getEnablePac(), 2);
    EXPECT_EQ(settings.getEnableInternalPacParser(), 0);
    EXPECT_EQ(settings.getEnableExternalPacParser(), 1);
    EXPECT_EQ(settings.getEnableBrowserSearch(), 0);
    EXPECT_EQ(settings.getEnableRegistrySearch(), 1);
    EXPECT_EQ(settings.getEnableDirectConnect(), 0);
}

} // namespace
