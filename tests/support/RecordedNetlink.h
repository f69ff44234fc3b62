#pragma once
// rtnetlink messages recorded in a network namespace (veth links lan0 and
// peer0, routes over lan0); they also seed the parser's fuzz corpus. Each file
// holds the bytes of one receive:
//   link-lan0-admin-up       RTM_NEWLINK lan0 (index 3), up but not running
//   link-lan0-running        RTM_NEWLINK lan0, running
//   link-lan0-down           RTM_NEWLINK lan0, down
//   link-lan0-removed        RTM_DELLINK lan0
//   link-peer0-running       RTM_NEWLINK peer0 (index 2), running
//   link-truncated           the first 40 bytes of link-lan0-running
//   route-connected-added    RTM_NEWROUTE 10.1.0.0/24 dev lan0, main table
//   route-local-table-added  RTM_NEWROUTE 10.1.0.1/32, local table
//   route-default-via-10.1.0.2 / -10.1.0.3   RTM_NEWROUTE default via that gateway

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qvtest {

inline std::vector<std::uint8_t> recordedNetlink(const std::string& name)
{
    const char* sourceDir = std::getenv("QV_TEST_SOURCE_DIR");
    std::ifstream file(std::string(sourceDir != nullptr ? sourceDir : ".") + "/tests/data/fuzz/RouteNetlinkMessages/" +
                           name,
                       std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace qvtest
