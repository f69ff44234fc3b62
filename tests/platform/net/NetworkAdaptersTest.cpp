/*
 * Tests how adaptersOf turns link interfaces into adapter records by reading a folder laid out
 * like /sys/class/net. It also tests how getAdaptersInfo reports the list from an injected or
 * machine source. SysClassNet builds that folder in a temporary directory, with device and
 * wireless entries per interface. The tests show that loopback is dropped and that the type comes
 * from the hardware type plus the wireless entry. They also show that interfaces with a device
 * entry come before those without, each group in index order, and that an empty list becomes
 * kErrorNoData.
 */
#include "platform/net/NetworkAdapters.h"

#include <gtest/gtest.h>

#include <fstream>

#include <net/if_arp.h>

#include "tests/support/TemporaryFolder.h"

namespace platform::net {
namespace {

// The six-byte hardware address ends in the index, so eth0 at index 2 gets 02:00:00:00:00:02.
LinkInterface link(const std::string& name, std::uint32_t index, std::uint16_t type, bool loopback = false)
{
    return {name, index, type, loopback, {0x02, 0x00, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(index)}};
}

// A /sys/class/net stand-in: each name gets a folder, with "device" and
// "wireless" entries where asked.
class SysClassNet
{
public:
    void add(const std::string& name, bool device, bool wireless)
    {
        // Each interface gets a folder named after it under the temporary root.
        const auto folder = _folder.path() / name;
        std::filesystem::create_directories(folder);
        if (device) std::filesystem::create_directories(folder / "device");
        if (wireless) std::filesystem::create_directories(folder / "wireless");
    }
    const std::filesystem::path& path() const { return _folder.path(); }

private:
    qvtest::TemporaryFolder _folder;
};

TEST(NetworkAdaptersTest, TypesComeFromTheHardwareTypeAndTheWirelessFolder)
{
    SysClassNet sys;
    sys.add("eth0", true, false);
    sys.add("wlan0", true, true);
    sys.add("tun0", false, false);
    sys.add("lo", false, false);
    // Four links go in and three adapters come out, because lo is marked loopback.
    const std::vector<AdapterInfo> adapters = adaptersOf(
        {link("lo", 1, ARPHRD_LOOPBACK, true), link("eth0", 2, ARPHRD_ETHER), link("wlan0", 3, ARPHRD_ETHER),
         link("tun0", 4, ARPHRD_NONE)},
        sys.path());

    ASSERT_EQ(adapters.size(), 3u);
    EXPECT_EQ(adapters[0].name, "eth0");
    EXPECT_EQ(adapters[0].type, kAdapterTypeEthernet);
    EXPECT_EQ(adapters[0].index, 2u);
    EXPECT_EQ(adapters[0].address, (std::vector<std::uint8_t>{0x02, 0, 0, 0, 0, 2}));
    EXPECT_EQ(adapters[1].name, "wlan0");
    // wlan0 has the same ARPHRD_ETHER as eth0, but its wireless entry makes it
    // kAdapterTypeIeee80211.
    EXPECT_EQ(adapters[1].type, kAdapterTypeIeee80211);
    EXPECT_EQ(adapters[2].name, "tun0");
    // ARPHRD_NONE gives kAdapterTypeOther, and tun0 is listed even without a device entry.
    EXPECT_EQ(adapters[2].type, kAdapterTypeOther);
}

TEST(NetworkAdaptersTest, DeviceBackedInterfacesComeFirstEachGroupInIndexOrder)
{
    SysClassNet sys;
    sys.add("docker0", false, false);
    sys.add("veth1", false, false);
    sys.add("enp3s0", true, false);
    sys.add("enp1s0", true, false);
    const std::vector<AdapterInfo> adapters =
        adaptersOf({link("veth1", 9, ARPHRD_ETHER), link("docker0", 3, ARPHRD_ETHER), link("enp3s0", 5, ARPHRD_ETHER),
                    link("enp1s0", 4, ARPHRD_ETHER)},
                   sys.path());
    std::vector<std::string> names;
    for (const auto& adapter : adapters) names.push_back(adapter.name);
    // enp1s0 (index 4) and enp3s0 (5) have device entries and come first. docker0 (3) and veth1
    // (9) follow, so the order is not by index alone.
    EXPECT_EQ(names, (std::vector<std::string>{"enp1s0", "enp3s0", "docker0", "veth1"}));
}

class InjectedAdapters : public ::testing::Test
{
protected:
    // Clearing the injected source after each test brings back the machine source for the tests
    // that follow.
    void TearDown() override { setAdapterSourceForTesting({}); }
};

TEST_F(InjectedAdapters, AnEmptyListIsNoDataAndErrorsPassThrough)
{
    std::vector<AdapterInfo> adapters = {AdapterInfo{}};
    setAdapterSourceForTesting([](std::vector<AdapterInfo>&) { return 0u; });
    // Success with no adapters is reported as kErrorNoData, and the caller's vector is cleared.
    EXPECT_EQ(getAdaptersInfo(adapters), kErrorNoData);
    EXPECT_TRUE(adapters.empty());

    adapters = {AdapterInfo{}};
    setAdapterSourceForTesting([](std::vector<AdapterInfo>&) { return 31u; });
    // A source error passes through unchanged and leaves the caller's vector as it was.
    EXPECT_EQ(getAdaptersInfo(adapters), 31u);
    EXPECT_EQ(adapters.size(), 1u);

    setAdapterSourceForTesting([](std::vector<AdapterInfo>& out) {
        out = {AdapterInfo{7, "eth7", kAdapterTypeEthernet, {1, 2, 3, 4, 5, 6}}};
        return 0u;
    });
    EXPECT_EQ(getAdaptersInfo(adapters), 0u);
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0].name, "eth7");
}

TEST_F(InjectedAdapters, TheMachineSourceListsNoLoopback)
{
    std::vector<LinkInterface> interfaces;
    ASSERT_EQ(listLinkInterfaces(interfaces), 0u);
    std::vector<AdapterInfo> adapters;
    const std::uint32_t error = getAdaptersInfo(adapters);
    // A machine may have no adapter besides loopback, so both success and kErrorNoData are
    // accepted.
    ASSERT_TRUE(error == 0 || error == kErrorNoData) << error;
    for (const auto& adapter : adapters) {
        for (const auto& item : interfaces) {
            // Adapters are matched to link interfaces by name to check the loopback flag of each
            // one listed.
            if (item.name == adapter.name) {
                EXPECT_FALSE(item.isLoopback) << item.name;
            }
        }
    }
}

}  // namespace
}  // namespace platform::net
