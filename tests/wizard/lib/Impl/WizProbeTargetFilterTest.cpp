/*
 * Checks filterProbeTargets. Without permission, loopback, link-local and private-range targets
 * are dropped and each drop is logged. With permission, everything is kept in order. At most 64
 * targets remain, and when none is left the result carries "No probe servers found".
 */
#include "wizard/lib/Impl/WizProbeTargetFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/WideText.h"

namespace wiz_probe_target_filter_test {

// Builds targets with only the address set and empty name and comment.
std::vector<WizProbeTarget> targetsOf(const std::vector<std::string>& addresses)
{
    std::vector<WizProbeTarget> targets;
    for (const std::string& address : addresses) targets.push_back({qvtest::qvString(address), QvString(), QvString()});
    return targets;
}

std::vector<std::string> addressesOf(const std::vector<WizProbeTarget>& targets)
{
    std::vector<std::string> addresses;
    for (const WizProbeTarget& target : targets) addresses.push_back(qvtest::utf8(target.address));
    return addresses;
}

TEST(WizProbeTargetFilterTest, PrivateRangesAreLeftOutUnlessAllowed)
{
    const std::vector<std::string> given = {"127.0.59.2",  "169.254.1.1", "10.1.2.3",    "172.16.0.1", "172.31.255.255",
                                            "192.168.1.1", "172.15.0.1",  "172.32.0.1",  "169.255.0.1", "198.51.100.7",
                                            "11.0.0.1",    "192.169.0.1"};
    qvtest::LogCapture log;
    std::vector<WizProbeTarget> targets = targetsOf(given);
    EXPECT_EQ(filterProbeTargets(targets, false).getCode(), 2000);
    EXPECT_EQ(addressesOf(targets), (std::vector<std::string>{"172.15.0.1", "172.32.0.1", "169.255.0.1", "198.51.100.7",
                                                              "11.0.0.1", "192.169.0.1"}));
    // Each of the six dropped addresses gives one log line at level 2.
    EXPECT_EQ(log.countStartingWith(2, u"Probe target in a private range left out: "), 6u);

    targets = targetsOf(given);
    EXPECT_EQ(filterProbeTargets(targets, true).getCode(), 2000);
    // With private ranges allowed, all twelve addresses stay in their given order.
    EXPECT_EQ(addressesOf(targets), given);
}

TEST(WizProbeTargetFilterTest, AtMost64RemainAndNoneLeftIsNotFound)
{
    std::vector<std::string> many;
    for (int index = 1; index <= 70; ++index) many.push_back("198.51.100." + std::to_string(index));
    std::vector<WizProbeTarget> targets = targetsOf(many);
    EXPECT_EQ(filterProbeTargets(targets, false).getCode(), 2000);
    // Of 70 targets, the first 64 are kept in order, so the last one ends in .64.
    ASSERT_EQ(targets.size(), 64u);
    EXPECT_EQ(qvtest::utf8(targets.back().address), "198.51.100.64");

    // Every given address is in a left-out range, so nothing remains.
    targets = targetsOf({"127.0.0.1", "10.0.0.1"});
    const QvResult none = filterProbeTargets(targets, false);
    EXPECT_EQ(none.getCode(), 2008);
    EXPECT_NE(qvtest::message(none).find("No probe servers found"), std::string::npos);
}

} // namespace wiz_probe_target_filter_test
