#include "wizard/lib/Impl/WizUdpTest.h"

#include <gtest/gtest.h>

#include <thread>

#include "sockets/JInet/Interface/UdpPingValue.h"
#include "tests/support/LoopbackEndpoint.h"
#include "tests/support/ScopedSeam.h"
#include "tests/support/UdpPingResponder.h"
#include "tests/support/sockets/InjectedNameLookup.h"
#include "tests/support/sockets/SchedulerTestSupport.h"
#include "tests/support/sockets/TestAddresses.h"
#include "tests/support/wizard/WizInstanceTestSupport.h"
#include "wizard/lib/Config/WizProductSettings.h"
#include "wizard/lib/Impl/WizUdp.h"

namespace wizimpltest {
namespace wiz_udp_test_test {

using sockets::jscheduler::test::InjectedNameLookup;
using sockets::jscheduler::test::ipv4Of;

// The product's ping value, with bytes outside the printable range.
constexpr sockets::jinet::UdpPingValue kBinaryPingValue = {0x00, 0x01, 'W', 'I', 'Z', 0x7F, 0x80, 0xFF, '4', '7', 0x0A, 0x0D};

WizProductSettings productWithBinaryPing()
{
    WizProductSettings settings = defaultProductSettings();
    settings.udpPingValue = kBinaryPingValue;
    return settings;
}

class WizUdpTestTest : public ::testing::Test
{
protected:
    WizUdpTestTest() { lookup.addName("udp.test", {ipv4Of(127, 0, 0, 1)}, {}); }

    QvResult start(uint16_t port, const char16_t* address = u"127.0.0.1")
    {
        std::shared_ptr<WizUdp> host;
        EXPECT_TRUE(installed.instance->getUdpHost(host).succeeded());
        return host->startUdpTest(QvString(u"ZID"), QvString(address), QvString(u"udp.test"), {port}, listener);
    }

    const qvtest::ScopedSeam<std::optional<WizProductSettings>> product{&setProductSettingsForTesting,
                                                                        productWithBinaryPing()};
    InjectedNameLookup lookup;
    InstalledInstance installed;
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
};

TEST_F(WizUdpTestTest, AnAnsweredPingOverIpv4IsEnoughAndEveryDatagramIsTraced)
{
    qvtest::UdpPingResponder responder(kBinaryPingValue);
    ASSERT_TRUE(start(responder.port()).succeeded());
    ASSERT_TRUE(listener->waitForFinished());

    EXPECT_EQ(QvError::eNoError, listener->finished().front().code) << listener->finished().front().message;
    const std::string regular = installed.finalFile("KVLregular.txt");
    EXPECT_TRUE(containsInOrder(regular, {"[ADDITIONAL TESTS]\r\n\r\n", "[TESTING UDP TO: ZID, UDP]\r\n\r\n",
                                          "Test result: UDP succeeded\r\n\r\n"}))
        << regular;
    EXPECT_TRUE(containsInOrder(regular, {"socket ", " created\r\n\r\n", "connecting to: 127.0.0.1:", "write 16 bytes",
                                          "  50 49 4e 47 00 01 57 49 5a 7f 80 ff 34 37 0a 0d  PING..WIZ\x7f..47..\r\n",
                                          "read 16 bytes", "  50 4f 4e 47 00 01 "}))
        << regular;
    EXPECT_NE(std::string::npos, installed.folder.read("KVLsummary.txt").find("UDP succeeded"));
}

TEST_F(WizUdpTestTest, WithoutAResponderBothRunnersFailAndTheTestFails)
{
    // An address of its own: on 127.0.0.1 another test's responder may take the
    // port picked here and answer the ping.
    ASSERT_TRUE(start(qvtest::pickFreePort("127.0.213.5"), u"127.0.213.5").succeeded());
    ASSERT_TRUE(listener->waitForFinished());

    const RecordingListener::Finished end = listener->finished().front();
    EXPECT_NE(QvError::eNoError, end.code);
    // The second runner's failure is chained to the first as its cause.
    EXPECT_NE(std::string::npos, end.message.find("because of (")) << end.message;
    EXPECT_NE(std::string::npos, end.message.find("IPv6 address not available")) << end.message;
    const std::string regular = installed.finalFile("KVLregular.txt");
    EXPECT_NE(std::string::npos, regular.find("Test result: UDP FAILED\r\n\r\n")) << regular;
    EXPECT_NE(std::string::npos, installed.folder.read("KVLsummary.txt").find("UDP FAILED"));
}

TEST_F(WizUdpTestTest, ACancelledTestWritesNoResultAndNeverFinishes)
{
    qvtest::UdpPingResponderOptions options;
    options.reply = qvtest::UdpPingReply::eSilent;
    qvtest::UdpPingResponder responder(kBinaryPingValue, options);
    ASSERT_TRUE(start(responder.port()).succeeded());
    ASSERT_TRUE(responder.waitForDatagrams(1, std::chrono::seconds(20)));

    EXPECT_TRUE(installed.instance->reset().succeeded());
    installed.folder.openAll(*installed.report);
    EXPECT_TRUE(installed.instance->stop().succeeded());
    EXPECT_TRUE(listener->finished().empty());
    EXPECT_EQ(std::string::npos, installed.finalFile("KVLregular.txt").find("Test result"));
}

} // namespace wiz_udp_test_test
} // namespace wizimpltest
