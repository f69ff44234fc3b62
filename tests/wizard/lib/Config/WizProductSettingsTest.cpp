// The product settings in force: the machine's registry values over the defaults.
#include <gtest/gtest.h>

#include "runtime/Registry/QvClearEntry.h"
#include "sockets/JInet/Interface/JInetInterfaceSettings.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "wizard/lib/Config/WizProductSettings.h"

namespace wiz_product_settings_test {
namespace {

namespace JInetInterfaceSettings = sockets::jinet::JInetInterfaceSettings;

// A value stored under the wizard key for the local machine replaces the matching default. A
// missing or empty value leaves the default in place. Values under the same key for the current
// user are ignored.
TEST(WizProductSettingsTest, TheMachinesValuesReplaceTheDefaultsOneByOne)
{
    qvtest::TemporaryRegistryRoot registry;
    QvClearEntry machine(JInetInterfaceSettings::kWizardRegistryKey, QvClearEntry::kLocalMachine);
    // ASSERT rather than EXPECT, because if a write fails the checks below would compare defaults
    // with defaults and say nothing.
    ASSERT_TRUE(machine.setString(u"GatewayIpv4Address", u"127.0.51.10").succeeded());
    ASSERT_TRUE(machine.setString(u"GatewayHostDns", u"gw.test").succeeded());
    ASSERT_TRUE(machine.setString(u"UdpServerIpv4Address", u"127.0.51.11").succeeded());
    ASSERT_TRUE(machine.setString(u"PublicWebHostName", u"localhost").succeeded());
    ASSERT_TRUE(machine.setString(u"UdpServerHostDns", u"").succeeded());  // empty: the default stays
    // The user's own values do not move the wizard.
    QvClearEntry user(JInetInterfaceSettings::kWizardRegistryKey, QvClearEntry::kCurrentUser);
    // If the current user's values were read, gatewayIpv4Address would come back as this value
    // rather than the machine's.
    ASSERT_TRUE(user.setString(u"GatewayIpv4Address", u"127.0.51.99").succeeded());

    // The defaults are taken directly, so each field that no machine value changed can be compared
    // with its own default.
    const WizProductSettings defaults = defaultProductSettings();
    const WizProductSettings settings = getProductSettings();
    EXPECT_EQ(settings.gatewayIpv4Address, QvString(u"127.0.51.10"));
    EXPECT_EQ(settings.gatewayHostDns, QvString(u"gw.test"));
    EXPECT_EQ(settings.udpServerIpv4Address, QvString(u"127.0.51.11"));
    // The empty string stored above does not count as a value, so the default wins.
    EXPECT_EQ(settings.udpServerHostDns, defaults.udpServerHostDns);
    EXPECT_EQ(settings.publicWebHostName, QvString(u"localhost"));
    // No registry value is written for productPageUrl at all, so it must stay at its default.
    EXPECT_EQ(settings.productPageUrl, defaults.productPageUrl);
    // Pins this default, which also shows that the machine's gateway value really differs from the
    // default it replaced.
    EXPECT_EQ(defaults.gatewayIpv4Address, QvString(u"192.0.2.10"));
}

// With an empty registry root and no wizard values written, every field compared here equals its
// default.
TEST(WizProductSettingsTest, WithoutMachineValuesTheDefaultsHold)
{
    qvtest::TemporaryRegistryRoot registry;
    const WizProductSettings defaults = defaultProductSettings();
    const WizProductSettings settings = getProductSettings();
    EXPECT_EQ(settings.gatewayIpv4Address, defaults.gatewayIpv4Address);
    EXPECT_EQ(settings.gatewayHostDns, defaults.gatewayHostDns);
    EXPECT_EQ(settings.publicWebHostName, defaults.publicWebHostName);
}

}  // namespace
}  // namespace wiz_product_settings_test
