/*
 * Tests the SNMP extension agent that serves the TCP connection table, reached both through the
 * loader's library entry points and by direct calls. ScopedTcpTable installs a connection source
 * for one test, and fixtureTables reads the tcp and tcp6 fixture files. walkThroughLibraries loads
 * both libraries, calls init and then GetNext repeatedly, and renders each binding as "oid =
 * value" text. The tests compare that text with an expected walk built from the fixture rows.
 */
#include "platform/snmp/SnmpExtensionAgent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/loader/SnmpStandIn.h"
#include "platform/loader/SystemLibraries.h"
#include "tests/support/ScopedSeam.h"

namespace platform::snmp {
namespace {

// QV_TEST_SOURCE_DIR selects the source tree. Without it, fixture paths are relative to the
// working directory.
std::string fixturePath(const char* name)
{
    const char* sourceDir = std::getenv("QV_TEST_SOURCE_DIR");
    return std::string(sourceDir != nullptr ? sourceDir : ".") + "/tests/platform/net/data/" + name;
}

// Serves the fixture tables (or a failing source) for one test.
class ScopedTcpTable : public qvtest::ScopedSeam<TcpConnectionSource>
{
public:
    explicit ScopedTcpTable(TcpConnectionSource source)
        : ScopedSeam(&setTcpConnectionSourceForTesting, std::move(source))
    {
    }
};

TcpConnectionSource fixtureTables()
{
    return [](std::vector<net::TcpConnectionRow>& rows) {
        return net::TcpConnectionTable::readFiles(fixturePath("tcp"), fixturePath("tcp6"), rows);
    };
}

std::string oidText(const ObjectIdentifier& oid)
{
    std::string text;
    // Joins components with dots; for example {1, 3, 6} becomes "1.3.6".
    for (std::uint32_t id : oid) text += (text.empty() ? "" : ".") + std::to_string(id);
    return text;
}

std::string valueText(const AsnValue& value)
{
    // Only integers and four-byte addresses are rendered. Anything else becomes "?", so an
    // unexpected value type shows up as a mismatch.
    if (value.type == kAsnInteger) return std::to_string(value.integer);
    if (value.type == kAsnIpAddress && value.bytes.size() == 4) {
        return std::to_string(value.bytes[0]) + "." + std::to_string(value.bytes[1]) + "." +
               std::to_string(value.bytes[2]) + "." + std::to_string(value.bytes[3]);
    }
    return "?";
}

// Walks the table the way the TCP-table sniffer does, through the library table.
std::vector<std::string> walkThroughLibraries(std::string* endStatus = nullptr)
{
    loader::ModuleHandle mib = nullptr;
    loader::ModuleHandle api = nullptr;
    EXPECT_EQ(loader::loadLibrary("inetmib1.dll", mib), 0u);
    EXPECT_EQ(loader::loadLibrary("snmpapi.dll", api), 0u);
    const auto init = loader::entryPointAs<loader::snmp::SnmpExtensionInitFunction>(
        loader::getProcAddress(mib, "SnmpExtensionInit"));
    const auto query = loader::entryPointAs<loader::snmp::SnmpExtensionQueryFunction>(
        loader::getProcAddress(mib, "SnmpExtensionQuery"));
    const auto alloc = loader::entryPointAs<loader::snmp::SnmpUtilMemAllocFunction>(
        loader::getProcAddress(api, "SnmpUtilMemAlloc"));
    const auto release = loader::entryPointAs<loader::snmp::SnmpUtilVarBindFreeFunction>(
        loader::getProcAddress(api, "SnmpUtilVarBindFree"));
    EXPECT_TRUE(init && query && alloc && release);
    // A missing entry point has already failed the expectation above, and the walk comes back
    // empty.
    if (!(init && query && alloc && release)) return {};

    // trap starts nonzero so the test can see that init clears it.
    TrapEventHandle trap = 1;
    ObjectIdentifier view;
    if (!init(0, trap, view)) return {"init failed"};
    EXPECT_EQ(trap, 0u);
    EXPECT_EQ(oidText(view), "1.3.6.1.2.1.6.13");
    EXPECT_NE(alloc(44), nullptr);
    // A zero-byte allocation gives null.
    EXPECT_EQ(alloc(0), nullptr);

    SnmpVarBindList variables(1);
    // Column 1 with index "4", which sorts below every fixture row, so the first GetNext lands on
    // the first row.
    variables[0].name = {1, 3, 6, 1, 2, 1, 6, 13, 1, 1, 4};
    std::vector<std::string> walked;
    std::int32_t status = 0;
    std::int32_t index = 0;
    // The walk stops when query fails, when the name has fewer than 11 parts, or when part 8 is no
    // longer 1, that is, once GetNext has left the table's entries.
    while (query(kSnmpRequestGetNext, variables, status, index) && variables[0].name.size() >= 11 &&
           variables[0].name[8] == 1) {
        walked.push_back(oidText(variables[0].name) + " = " + valueText(variables[0].value));
        // A cap so a looping GetNext cannot hang the test.
        if (walked.size() > 1000) break;
    }
    // Keeps the status and index from the query that ended the walk.
    if (endStatus != nullptr) *endStatus = std::to_string(status) + "/" + std::to_string(index);
    // Freeing the binding must empty the name and reset the value to null type.
    release(variables[0]);
    EXPECT_TRUE(variables[0].name.empty());
    EXPECT_EQ(variables[0].value.type, kAsnNull);
    return walked;
}

TEST(SnmpExtensionAgentTest, GetNextWalksTheIpv4ConnectionsColumnByColumnInIndexOrder)
{
    ScopedTcpTable table(fixtureTables());
    std::string endStatus;
    const std::vector<std::string> walked = walkThroughLibraries(&endStatus);
    // The fixture's six IPv4 rows, in index order (the IPv6 rows are not part of the table).
    struct Row
    {
        std::string local;
        std::string localPort;
        std::string remote;
        std::string remotePort;
        std::string state;
    };
    // Rows are listed in index order: local address, local port, remote address, remote port.
    const std::vector<Row> rows = {
        {"127.0.0.1", "3306", "0.0.0.0", "0", "2"},          {"127.0.0.1", "51004", "127.0.0.1", "3306", "10"},
        {"192.168.1.20", "51000", "10.0.0.5", "8080", "5"},  {"192.168.1.20", "51001", "10.0.0.6", "443", "11"},
        {"192.168.1.20", "51002", "10.0.0.7", "1080", "3"},  {"192.168.1.20", "51003", "10.0.0.8", "25", "8"},
    };
    std::vector<std::string> expected;
    // GetNext goes column by column, so the expected walk lists all six rows of column 1 before
    // column 2. values maps columns 1 to 5 to state, local address, local port, remote address and
    // remote port. For example, column 3 of the first row is
    // "1.3.6.1.2.1.6.13.1.3.127.0.0.1.3306.0.0.0.0.0 = 3306".
    for (int column = 1; column <= 5; ++column) {
        for (const Row& row : rows) {
            const std::string values[] = {row.state, row.local, row.localPort, row.remote, row.remotePort};
            expected.push_back("1.3.6.1.2.1.6.13.1." + std::to_string(column) + "." + row.local + "." + row.localPort +
                               "." + row.remote + "." + row.remotePort + " = " + values[column - 1]);
        }
    }
    EXPECT_EQ(walked, expected);
    // The GetNext past the last column ends the walk with status 2 for binding 1.
    EXPECT_EQ(endStatus, "2/1");
}

TEST(SnmpExtensionAgentTest, GetAnswersExactInstancesAndQueriesNeedInit)
{
    ScopedTcpTable table(fixtureTables());
    TrapEventHandle trap = 0;
    ObjectIdentifier view;
    ASSERT_TRUE(snmpExtensionInit(0, trap, view));

    SnmpVarBindList variables(2);
    // The first name is column 5 of an existing row. The second differs only in remote port 1081,
    // which no row has.
    variables[0].name = {1, 3, 6, 1, 2, 1, 6, 13, 1, 5, 192, 168, 1, 20, 51002, 10, 0, 0, 7, 1080};
    variables[1].name = {1, 3, 6, 1, 2, 1, 6, 13, 1, 5, 192, 168, 1, 20, 51002, 10, 0, 0, 7, 1081};
    std::int32_t status = 0;
    std::int32_t index = 0;
    // One missing instance fails the whole request. index gives the 1-based position of the
    // failing binding, 2 here. The found binding still receives its value, and the missing one
    // stays null.
    EXPECT_FALSE(snmpExtensionQuery(kSnmpRequestGet, variables, status, index));
    EXPECT_EQ(status, kSnmpErrorNoSuchName);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(valueText(variables[0].value), "1080");
    EXPECT_EQ(variables[1].value.type, kAsnNull);

    // Request type 0xA3 is answered with kSnmpErrorGenErr.
    EXPECT_FALSE(snmpExtensionQuery(0xA3, variables, status, index));
    EXPECT_EQ(status, kSnmpErrorGenErr);
}

TEST(SnmpExtensionAgentTest, AnUnreadableTableFailsInit)
{
    ScopedTcpTable table([](std::vector<net::TcpConnectionRow>&) { return false; });
    TrapEventHandle trap = 0;
    ObjectIdentifier view = {1};
    // A source that returns false makes init fail and empties the view.
    EXPECT_FALSE(snmpExtensionInit(0, trap, view));
    EXPECT_TRUE(view.empty());
}

}  // namespace
}  // namespace platform::snmp
