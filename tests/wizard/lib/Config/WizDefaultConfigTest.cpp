/*
 * Tests writeDefaultConfig and the product settings it reads. The first test serialises a freshly
 * written container to framed qvxml and compares the text with a golden file. The second installs
 * replacement settings through a ScopedSeam and checks that the server addresses come from them,
 * on top of a container that already holds members. The third checks the built-in settings and
 * that a seam's replacement holds only for the seam's scope.
 */
#include "wizard/lib/Config/WizDefaultConfig.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Container/QvXMLArchive.h"
#include "runtime/Shared/Memory/QvMemBlock.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "tests/support/ScopedSeam.h"
#include "tests/support/WideText.h"
#include "wizard/lib/Config/WizProductSettings.h"
#include "wizard/lib/Config/WizardConfig.h"

namespace {

using qvtest::utf8;

std::string goldenFile(const std::string& name)
{
    // When QV_TEST_SOURCE_DIR is unset, the path is taken from the current folder. A file that is
    // missing or unreadable gives an empty string, which the first test rejects before comparing.
    const char* sourceDir = std::getenv("QV_TEST_SOURCE_DIR");
    std::ifstream in(std::string(sourceDir != nullptr ? sourceDir : ".") + "/tests/wizard/lib/Config/data/" + name,
                     std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The framed qvxml text of the container, without its count and closing zero byte.
std::string archiveText(const QvContainer& container)
{
    QvMemBlock block;
    QvMemWriter writer(block);
    QvXMLArchive archive(container.getAllocator());
    archive.setFrameDocument(true);
    EXPECT_EQ(archive.save(container, writer), QvError::eNoError);
    const uint8* bytes = block.getData();
    // The frame opens with a four-byte big-endian length. For example, the bytes 00 00 01 02 give
    // 256 + 2 = 258 bytes of text.
    const uint32 count = (uint32{bytes[0]} << 24) | (uint32{bytes[1]} << 16) | (uint32{bytes[2]} << 8) | bytes[3];
    std::string text(reinterpret_cast<const char*>(bytes + 4), count);
    // Only a single trailing zero byte is dropped, so a frame without one keeps all of its text.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

TEST(WizDefaultConfigTest, AFreshContainerHoldsTheProductDefaults)
{
    // std::nullopt is installed for this test's scope, so the golden text is compared against
    // settings that no other seam has replaced.
    const qvtest::ScopedSeam<std::optional<WizProductSettings>> defaults(&setProductSettingsForTesting,
                                                                        std::nullopt);
    QvContainer container;
    writeDefaultConfig(container);
    const std::string golden = goldenFile("DefaultConfig.qvxml");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(archiveText(container), golden);
    // The golden text and the member count are checked separately, so a member that serialises to
    // nothing would still be caught by the count.
    EXPECT_EQ(container.getMemberCount(), 13u);
}

TEST(WizDefaultConfigTest, ServerAddressesComeFromTheProductSettings)
{
    WizProductSettings settings = defaultProductSettings();
    settings.gatewayIpv4Address = u"127.0.0.1";
    settings.gatewayHostDns = u"gateway.test";
    settings.udpServerIpv4Address = u"127.0.0.2";
    settings.udpServerHostDns = u"udp.test";
    const qvtest::ScopedSeam<std::optional<WizProductSettings>> replaced(&setProductSettingsForTesting, settings);

    // Written over an edited configuration: the defaults replace what they name.
    QvContainer container;
    container.setString(u"TcpIpv4Address", u"10.0.0.1");
    // "Other" is not one of the default members, so writeDefaultConfig leaves it in place.
    container.setInt32(u"Other", 7);
    writeDefaultConfig(container);
    const WizardConfig config(container);
    EXPECT_EQ(utf8(config.getTcpIpv4Address()), "127.0.0.1");
    EXPECT_EQ(utf8(config.getTcpHostDns()), "gateway.test");
    EXPECT_EQ(utf8(config.getUdpIpv4Address()), "127.0.0.2");
    EXPECT_EQ(utf8(config.getUdpHostDns()), "udp.test");
    // The thirteen default members plus "Other" make 14. "TcpIpv4Address" is among the defaults,
    // so it is overwritten rather than added a second time.
    EXPECT_EQ(container.getMemberCount(), 14u);
}

TEST(WizProductSettingsTest, DefaultsNameOnlyTheServiceDomainAndDocumentationAddresses)
{
    const WizProductSettings settings = defaultProductSettings();
    EXPECT_EQ(utf8(settings.gatewayIpv4Address), "192.0.2.10");
    EXPECT_EQ(utf8(settings.gatewayHostDns), "gateway.morvane.net");
    EXPECT_EQ(utf8(settings.udpServerIpv4Address), "192.0.2.20");
    EXPECT_EQ(utf8(settings.udpServerHostDns), "udp.morvane.net");
    EXPECT_EQ(utf8(settings.productPageUrl), "https://www.morvane.net/tessarin");
    EXPECT_EQ(utf8(settings.publicWebHostName), "www.morvane.net");
    EXPECT_FALSE(settings.allowPrivateProbeTargets);
    EXPECT_FALSE(settings.allowTestCerts);

    WizProductSettings replacement = settings;
    replacement.publicWebHostName = u"localhost";
    {
        const qvtest::ScopedSeam<std::optional<WizProductSettings>> replaced(&setProductSettingsForTesting,
                                                                            replacement);
        // getProductSettings returns the replacement while the seam object is alive.
        EXPECT_EQ(utf8(getProductSettings().publicWebHostName), "localhost");
    }
    // Destroying the seam at the end of the block restores the built-in settings.
    EXPECT_EQ(utf8(getProductSettings().publicWebHostName), "www.morvane.net");
}

} // namespace
