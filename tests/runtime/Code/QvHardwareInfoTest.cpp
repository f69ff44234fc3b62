/*
 * Tests that MAC address listing reads a replaceable adapter source: the fixture installs a fake
 * source for each test and clears it in TearDown, so later tests see the real one. The listing
 * test checks that only ethernet and wireless entries come back, in source order, as lowercase
 * hex, and that whatever the vector held before is replaced. The failure tests check the error
 * text and an emptied vector. The last test checks that the crypt32 table is one shared instance
 * with both entry points bound.
 */
#include "runtime/Code/QvHardwareInfo.h"

#include <gtest/gtest.h>

#include "platform/net/NetworkAdapters.h"
#include "runtime/Code/CCrypt32_Dll.h"
#include "tests/support/WideText.h"

namespace {

using platform::net::AdapterInfo;

class QvHardwareInfoTest : public ::testing::Test
{
protected:
    void TearDown() override { platform::net::setAdapterSourceForTesting({}); }

    // The lambda captures the list and code by copy, so the source stays valid after this returns
    // and can be queried any number of times.
    static void useAdapters(std::vector<AdapterInfo> adapters, uint32 error = 0)
    {
        platform::net::setAdapterSourceForTesting([adapters, error](std::vector<AdapterInfo>& out) {
            out = adapters;
            return error;
        });
    }
};

TEST_F(QvHardwareInfoTest, ListsEthernetAndWirelessAdaptersInOrder)
{
    useAdapters({
        {2, "tun0", platform::net::kAdapterTypeOther, {9, 9, 9, 9, 9, 9}},
        {3, "enp1s0", platform::net::kAdapterTypeEthernet, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
        {4, "wlp2s0", platform::net::kAdapterTypeIeee80211, {0xF0, 0xDE, 0xF1, 0x00, 0x01, 0xAB}},
        {5, "short0", platform::net::kAdapterTypeEthernet, {0x12, 0x34}},
    });
    // The stale entry must be gone afterwards rather than kept ahead of the new ones, which the
    // size of 3 confirms.
    std::vector<QvString> addresses = {QvString(u"stale")};
    ASSERT_EQ(QvHardwareInfo::getMacAddresses(addresses).getCode(), QvError::eNoError);
    ASSERT_EQ(addresses.size(), 3u);
    EXPECT_EQ(qvtest::wide(addresses[0]), u"001a2b3c4d5e");
    EXPECT_EQ(qvtest::wide(addresses[1]), u"f0def10001ab");
    // The two-byte address is padded with zero bytes to six, so it still gives twelve hex digits.
    EXPECT_EQ(qvtest::wide(addresses[2]), u"123400000000");
}

TEST_F(QvHardwareInfoTest, AFailedQueryIsNamedAndLeavesTheListEmpty)
{
    useAdapters({}, 31);
    std::vector<QvString> addresses = {QvString(u"stale")};
    const QvResult result = QvHardwareInfo::getMacAddresses(addresses);
    EXPECT_TRUE(result.failed());
    EXPECT_NE(qvtest::message(result).find("Method \"GetAdaptersInfo\" returned Win32 error [31]"), std::string::npos)
        << qvtest::message(result);
    EXPECT_TRUE(addresses.empty());

    // An empty list with no error still fails, with a different Win32 code than the source
    // returned.
    useAdapters({});
    EXPECT_NE(qvtest::message(QvHardwareInfo::getMacAddresses(addresses)).find("Win32 error [232]"),
              std::string::npos);
}

TEST(CCrypt32_DllTest, BindsBothFunctionsOfTheStandIn)
{
    CCrypt32_Dll* table = CCrypt32_Dll::get();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->isUsable());
    EXPECT_NE(table->pCryptProtectData, nullptr);
    EXPECT_NE(table->pCryptUnprotectData, nullptr);
    EXPECT_EQ(CCrypt32_Dll::get(), table);
}

} // namespace
