/*
 * Tests the Mozilla-family settings readers: choosing a profile from profiles.ini, reading the
 * older registry.dat, the size caps on both files, key lookup in prefs.js text, and the Firefox
 * and Netscape sniffers built on these. The profile and prefs tests call the static readers
 * directly on a temporary folder. MozillaSnifferTest writes a profile through FixtureSources,
 * starts a sniffer on a scheduler with a fake clock, and reads what the recording listener holds
 * once start returns. LogCapture counts log lines to check that each missing or oversized file is
 * reported exactly once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sockets/JInet/Sniff/JDirectSnifferMozilla.h"
#include "sockets/JInet/Sniff/JMozillaProfiles.h"
#include "sockets/JInet/Sniff/JScriptSnifferMozilla.h"
#include "sockets/JInet/Sniff/JSettingsFirefox.h"
#include "sockets/JInet/Sniff/JSettingsNetscape.h"
#include "tests/sockets/JInet/Sniff/SniffTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/sockets/SchedulerTestSupport.h"

namespace sockets::jinet::sniff_test {
namespace mozilla_settings_test {

// Expects readDefaultProfile to succeed and returns the chosen path as UTF-8. The path is empty
// when no profile is chosen, as in the last case below.
std::string profileOf(const QvString& folder)
{
    QvString path;
    EXPECT_EQ(JMozillaProfiles::readDefaultProfile(folder, path).getCode(), QvError::eNoError);
    return qvtest::utf8(path);
}

// The cases cover these rules. The section named default wins over earlier sections, with a
// relative Path joined to the folder. IsRelative=0 gives the path as written. A section without
// IsRelative is passed over. A DEFAULT-named section with an empty Path loses to a later usable
// one. A list with no profile sections still succeeds, but with an empty path.
TEST(JMozillaProfilesTest, TheDefaultSectionWinsOverEarlierProfiles)
{
    qvtest::TemporaryFolder folder;
    const QvString base = qvtest::qvString(folder.path().string());
    struct Case
    {
        const char* list;
        std::string expected;
    };
    const Case cases[] = {
        {"[General]\nPath=ignored\nIsRelative=1\n[Profile0]\nIsRelative=1\nPath=Profiles/a.b\n"
         "[Profile1]\nName=default\nIsRelative=1\nPath=Profiles/c.d\n",
         folder.path().string() + "/Profiles/c.d"},
        {"[Profile0]\nName=Other\nIsRelative=0\nPath=/opt/profiles/abs\n", "/opt/profiles/abs"},
        // The first usable path stays when no later section is the default one.
        {"[Profile0]\nPath=no-relative-flag\n[Profile1]\nIsRelative=1\nPath=first\n[Profile2]\nIsRelative=1\nPath=second\n",
         folder.path().string() + "/first"},
        {"[Profile0]\nName=DEFAULT\nIsRelative=1\nPath=\n[Profile1]\nIsRelative=1\nPath=later\n",
         folder.path().string() + "/later"},
        {"[General]\nStartWithLastProfile=1\n", ""},
    };
    // Every case overwrites the same profiles.ini, and a failure message shows its text.
    for (const Case& c : cases) {
        writeFile(folder.path() / "profiles.ini", c.list);
        EXPECT_EQ(profileOf(base), c.expected) << c.list;
    }

    // The path starts out non-empty to show that a missing list clears it. The result is
    // eNotFound, with the message checked below.
    QvString path = u"stale";
    const QvResult missing = JMozillaProfiles::readDefaultProfile(base + u"/absent", path);
    EXPECT_EQ(missing.getCode(), QvError::eNotFound);
    EXPECT_EQ(qvtest::message(missing), "Mozilla registry list not found");
    EXPECT_EQ(path.getLength(), 0u);
}

// The list has 6000 sections, and none is named default. So the first usable one, "first", wins,
// and the one-second bound catches any reading that slows with each section.
TEST(JMozillaProfilesTest, ALongProfileListIsReadInOnePass)
{
    // Reading the file again for each of its sections took most of a minute here.
    qvtest::TemporaryFolder folder;
    std::string list = "[Profile0]\nIsRelative=1\nPath=first\n";
    for (int i = 1; i < 6000; ++i) {
        list += "[Profile" + std::to_string(i) + "]\nName=p" + std::to_string(i) + "\nIsRelative=1\nPath=p" +
                std::to_string(i) + "\n";
    }
    writeFile(folder.path() / "profiles.ini", list);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(profileOf(qvtest::qvString(folder.path().string())), folder.path().string() + "/first");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

// The file is padded to head.size() + (1048577 − head.size()) = 1048577 bytes, one over 1 MiB.
// profileOf still expects eNoError, but with an empty path.
TEST(JMozillaProfilesTest, AProfileListOverOneMebibyteIsLoggedAndSkipped)
{
    qvtest::TemporaryFolder folder;
    const std::string head = "[Profile0]\nName=default\nIsRelative=1\nPath=listed\n;";
    writeFile(folder.path() / "profiles.ini", head + std::string(1024 * 1024 + 1 - head.size(), 'x'));
    qvtest::LogCapture log;
    EXPECT_EQ(profileOf(qvtest::qvString(folder.path().string())), "");
    const std::string file = folder.path().string() + "/profiles.ini";
    EXPECT_EQ(log.count(0, qvtest::wide(qvtest::qvString("The profile list " + file + " is larger than 1 MiB: skipped"))),
              1u);

    // At exactly 1048576 bytes the list is read, and the default section's "listed" wins.
    writeFile(folder.path() / "profiles.ini", head + std::string(1024 * 1024 - head.size(), 'x'));
    EXPECT_EQ(profileOf(qvtest::qvString(folder.path().string())), folder.path().string() + "/listed");
}

// The s literals keep the embedded zeros. The path is the field that follows "directory\0". A
// missing final zero still gives the rest of the bytes, UTF-8 included. No zero after "directory",
// or an empty input, gives an empty path.
TEST(JMozillaProfilesTest, ReadsTheProfileOfAMozillaRegistry)
{
    using namespace std::string_literals;
    const struct
    {
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"head\0directory\0/home/u/.netscape/x\0tail"s, "/home/u/.netscape/x"},
        {"directory\0/unterminated/\xC3\xA9"s, "/unterminated/\xC3\xA9"},
        {"directory/no-zero"s, ""},
        {""s, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvtest::utf8(JMozillaProfiles::parseMozillaRegistry(c.bytes)), c.expected);
}

// The key must match the quoted key exactly. network.proxy.http is not taken from the http_port
// line that comes before it. Quotes are removed, numbers come back as text, and the space after
// the comma is optional. An unterminated string, an absent key and an empty key all return false.
TEST(JSettingsMozillaTest, FindsValuesByTheirQuotedKey)
{
    const QvString prefs = u"user_pref(\"network.proxy.http_port\", 3128);\n"
                           u"user_pref(\"network.proxy.http\", \"proxy.test\");\n"
                           u"user_pref(\"network.proxy.type\",1);\n"
                           u"user_pref(\"network.proxy.ssl\", \"unterminated";
    struct Case
    {
        const QvChar* key;
        bool found;
        std::string value;
    };
    const Case cases[] = {
        {u"network.proxy.http", true, "proxy.test"},
        {u"network.proxy.http_port", true, "3128"},
        {u"network.proxy.type", true, "1"},
        {u"network.proxy.ssl", false, ""},
        {u"network.proxy.socks", false, ""},
        {u"", false, ""},
    };
    for (const Case& c : cases) {
        QvString value;
        EXPECT_EQ(JSettingsMozillaBase::findPrefsValue(prefs, c.key, value), c.found) << qvtest::utf8(c.key);
        if (c.found) {
            EXPECT_EQ(qvtest::utf8(value), c.value) << qvtest::utf8(c.key);
        }
    }
    // prefsPathOf appends "/prefs.js" once, with or without a trailing slash. An empty folder
    // gives an empty path.
    EXPECT_EQ(qvtest::utf8(JSettingsMozillaBase::prefsPathOf(u"/p/x")), "/p/x/prefs.js");
    EXPECT_EQ(qvtest::utf8(JSettingsMozillaBase::prefsPathOf(u"/p/x/")), "/p/x/prefs.js");
    EXPECT_EQ(JSettingsMozillaBase::prefsPathOf(u"").getLength(), 0u);
}

// The fixture holds the test's home and config through FixtureSources, and a scheduler on a fake
// clock. sniffFirefox reads the resolver's reports right after start returns.
class MozillaSnifferTest : public ::testing::Test
{
protected:
    std::vector<ProxyReport> sniffFirefox()
    {
        auto resolver = std::make_shared<RecordingResolver>();
        std::shared_ptr<JDirectSnifferMozilla> sniffer = JDirectSnifferMozilla::createFirefox();
        sniffer->setDirectListener(resolver);
        sniffer->start(scheduler);
        return resolver->reports;
    }

    FixtureSources sources;
    jscheduler::JScheduler scheduler{std::make_shared<jscheduler::test::FakeSchedulerClock>()};
};

// The host " [::1] " is trimmed and loses its brackets. ssl with port 0 and socks with only a port
// give nothing, so only the http proxy is reported, with score 100.
TEST_F(MozillaSnifferTest, BracketedHostsLoseTheirBracketsAndIncompleteProtocolsGiveNothing)
{
    sources.writeFirefoxProfile("user_pref(\"network.proxy.type\", 1);\n"
                                "user_pref(\"network.proxy.http\", \" [::1] \");\n"
                                "user_pref(\"network.proxy.http_port\", 3128);\n"
                                "user_pref(\"network.proxy.ssl\", \"ssl.test\");\n"
                                "user_pref(\"network.proxy.ssl_port\", 0);\n"
                                "user_pref(\"network.proxy.socks_port\", 1080);\n");
    const std::vector<ProxyReport> reports = sniffFirefox();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].host(), "::1");
    EXPECT_EQ(reports[0].endpoint.port, 3128);
    EXPECT_EQ(reports[0].score, FidelityScore(100));
    EXPECT_EQ(reports[0].history, JDetectorsHistory(JDetectorsHistory::kFirefox, 0));
}

TEST_F(MozillaSnifferTest, MissingProfilesAndFilesAreLoggedAndGiveNothing)
{
    qvtest::LogCapture log;
    EXPECT_TRUE(sniffFirefox().empty());
    EXPECT_EQ(log.count(0, u"Could not find a Firefox profile"), 1u);
    EXPECT_EQ(log.count(0, u"JDirectSnifferFirefox: Firefox settings are not available"), 1u);

    writeFile(sources.firefoxFolder() / "profiles.ini", "[Profile0]\nIsRelative=1\nPath=gone\n");
    log.clear();
    EXPECT_TRUE(sniffFirefox().empty());
    const std::string prefs = sources.firefoxFolder().string() + "/gone/prefs.js";
    EXPECT_EQ(log.count(0, qvtest::wide(qvtest::qvString("Missing Firefox preferences file " + prefs))), 1u);
    EXPECT_EQ(log.count(0, qvtest::wide(qvtest::qvString("CSettingsFirefox::_findPrefs: " + prefs))), 1u);
}

// Resizing to exactly 16 MiB keeps the prefs text at the head, and one report still comes. One
// byte more and the file is logged and skipped.
TEST_F(MozillaSnifferTest, APreferencesFileOver16MebibytesIsLoggedAndSkipped)
{
    sources.writeFirefoxProfile("user_pref(\"network.proxy.type\", 1);\n"
                                "user_pref(\"network.proxy.http\", \"proxy.test\");\n"
                                "user_pref(\"network.proxy.http_port\", 3128);\n");
    const std::filesystem::path prefs = sources.firefoxFolder() / "abcd.default" / "prefs.js";
    constexpr std::uintmax_t kCap = 16u * 1024u * 1024u;
    std::filesystem::resize_file(prefs, kCap);  // sparse: the disk holds only the head
    EXPECT_EQ(sniffFirefox().size(), 1u);

    std::filesystem::resize_file(prefs, kCap + 1);
    qvtest::LogCapture log;
    EXPECT_TRUE(sniffFirefox().empty());
    EXPECT_EQ(log.count(0, qvtest::wide(qvtest::qvString("The Firefox preferences file " + prefs.string() +
                                                         " is larger than 16 MiB: skipped"))),
              1u);
}

// With no profile list, the registry.dat path leads to ns-profile and gives a script with score
// 100. Once a profiles.ini exists under .netscape/NSB, its "listed" profile is used instead, and
// the score is 80.
TEST_F(MozillaSnifferTest, NetscapeUsesItsListElseTheMozillaRegistry)
{
    const std::filesystem::path profile = sources.home.path() / "ns-profile";
    writeFile(profile / "prefs.js", "user_pref(\"network.proxy.type\", 2);\n"
                                    "user_pref(\"network.proxy.autoconfig_url\", \"http://ns.test/ns.pac\");\n");
    // The registry bytes are a fixed 13-byte lead that ends in "directory" and a zero, then the
    // profile path and a closing zero.
    writeFile(sources.home.path() / ".mozilla" / "registry.dat",
              std::string("\x76\x31\0directory\0", 13) + profile.string() + std::string("\0", 1));
    auto scripts = std::make_shared<RecordingScriptCollector>();
    std::shared_ptr<JScriptSnifferMozilla> sniffer = JScriptSnifferMozilla::createNetscape();
    sniffer->setScriptListener(scripts);
    sniffer->start(scheduler);
    ASSERT_EQ(scripts->reports.size(), 1u);
    EXPECT_EQ(scripts->reports[0].url, "http://ns.test/ns.pac");
    EXPECT_EQ(scripts->reports[0].score, FidelityScore(100));
    EXPECT_EQ(scripts->reports[0].bits, static_cast<int32>(JDetectorsHistory::kNetscapeScript));

    // The profile list comes first.
    const std::filesystem::path listed = sources.home.path() / ".netscape" / "NSB" / "listed";
    writeFile(listed / "prefs.js", "user_pref(\"network.proxy.autoconfig_url\", \"http://listed.test/l.pac\");\n");
    writeFile(sources.home.path() / ".netscape" / "NSB" / "profiles.ini", "[Profile0]\nIsRelative=1\nPath=listed\n");
    scripts->reports.clear();
    // A fresh sniffer is built for the second run, and the recorded reports are cleared first.
    sniffer = JScriptSnifferMozilla::createNetscape();
    sniffer->setScriptListener(scripts);
    sniffer->start(scheduler);
    ASSERT_EQ(scripts->reports.size(), 1u);
    EXPECT_EQ(scripts->reports[0].url, "http://listed.test/l.pac");
    EXPECT_EQ(scripts->reports[0].score, FidelityScore(80));
}

} // namespace mozilla_settings_test
} // namespace sockets::jinet::sniff_test
