/*
 * Checks WizardConfig, which reads and writes named members of the QvContainer it is built on. A
 * table pairs each member key with the kind its getter expects and with a reader that turns the
 * getter's result into text. One loop then tests every getter with the member present, absent and
 * stored as the wrong kind, and matches the warnings the view logs. Other tests cover the presence
 * tests, setters that replace members and copy nested containers, applyToCdaSettings, which pushes
 * the user proxy and eight switches into a settings setter in a fixed order, and toProxyDef, which
 * converts a proxy record.
 */
#include "wizard/lib/Config/WizardConfig.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/Shared/Container/QvContainer.h"
#include "runtime/Shared/Strings/QvString.h"
#include "tests/support/LogCapture.h"
#include "tests/support/WideText.h"
#include "wizard/lib/Config/WizardConfigKeys.h"
#include "wizard/lib/Impl/WizCdaSettings.h"

namespace wizard_config_test {
namespace {

namespace Keys = WizardConfigKeys;
using qvtest::utf8;
using sockets::jinet::JProxyDef;

// The five kinds of member value a getter can expect. Each case in the table below names one.
enum class Kind { eBoolean, eInt32, eString, eInt32Array, eContainer };

// A stored value of the kind that the getter expects, and its text as read back.
void storePresentValue(QvContainer& container, const QvChar* name, Kind kind)
{
    // Declared before the switch because a jump to a later case label may not skip over the
    // initialisation of a local variable.
    QvContainer nested;
    switch (kind) {
    case Kind::eBoolean: container.setBoolean(name, true); break;
    case Kind::eInt32: container.setInt32(name, 4711); break;
    case Kind::eString: container.setString(name, u"text"); break;
    // Read back through textOf, this array becomes "80,443," with a trailing comma after each
    // element.
    case Kind::eInt32Array: container.setInt32Array(name, {80, 443}); break;
    case Kind::eContainer:
        nested.setInt32(u"Inner", 1);
        container.setContainer(name, nested);
        break;
    }
}

// Must match what textOf produces for the value storePresentValue wrote. For example, the nested
// container with its single member "Inner" reads back as "1 member".
std::string presentText(Kind kind)
{
    switch (kind) {
    case Kind::eBoolean: return "true";
    case Kind::eInt32: return "4711";
    case Kind::eString: return "text";
    case Kind::eInt32Array: return "80,443,";
    case Kind::eContainer: return "1 member";
    }
    // Reached only for a value outside the enumerators. It keeps every path of the function
    // returning a string.
    return {};
}

// The text of the empty value a getter answers when its member is missing or has another kind:
// false, 0, empty text, an empty array (so no commas) and a container with no members.
std::string emptyText(Kind kind)
{
    switch (kind) {
    case Kind::eBoolean: return "false";
    case Kind::eInt32: return "0";
    case Kind::eString: return "";
    case Kind::eInt32Array: return "";
    case Kind::eContainer: return "0 member";
    }
    return {};
}

// The textOf overloads turn each getter's result type into text, so one table can compare getters
// of every type as strings.
std::string textOf(bool value) { return value ? "true" : "false"; }
std::string textOf(int32 value) { return std::to_string(value); }
std::string textOf(const QvString& value) { return utf8(value); }
std::string textOf(const std::vector<int32>& values)
{
    std::string text;
    for (const int32 value : values) text += std::to_string(value) + ",";
    return text;
}
// The count is followed by " member" with no plural, which matches both "1 member" and "0 member"
// above.
std::string textOf(const QvContainer& value) { return std::to_string(value.getMemberCount()) + " member"; }

// One row of the getter table: the member key, the kind its getter expects, and a function that
// calls the getter and renders its result.
struct GetterCase
{
    const QvChar* name;
    Kind kind;
    std::function<std::string(const WizardConfig&)> read;
};

// Value is deduced from the getter's return type, which selects the textOf overload. A getter
// whose type has no overload does not compile.
template <typename Value>
std::function<std::string(const WizardConfig&)> reader(Value (WizardConfig::*getter)() const)
{
    return [getter](const WizardConfig& config) { return textOf((config.*getter)()); };
}

const std::vector<GetterCase>& getterCases()
{
    // Built once, on the first call. A row's kind must agree with its getter's return type, or the
    // present-value check in the loop fails for that row.
    static const std::vector<GetterCase> cases = {
        {Keys::kWizConfig, Kind::eContainer, reader(&WizardConfig::getWizConfig)},
        {Keys::kTimeoutMs, Kind::eInt32, reader(&WizardConfig::getTimeoutMs)},
        {Keys::kTcpServer, Kind::eString, reader(&WizardConfig::getTcpServer)},
        {Keys::kTcpIpv4Address, Kind::eString, reader(&WizardConfig::getTcpIpv4Address)},
        {Keys::kTcpHostDns, Kind::eString, reader(&WizardConfig::getTcpHostDns)},
        {Keys::kPorts, Kind::eInt32Array, reader(&WizardConfig::getPorts)},
        {Keys::kUdpServer, Kind::eString, reader(&WizardConfig::getUdpServer)},
        {Keys::kUdpIpv4Address, Kind::eString, reader(&WizardConfig::getUdpIpv4Address)},
        {Keys::kUdpHostDns, Kind::eString, reader(&WizardConfig::getUdpHostDns)},
        {Keys::kUdpPorts, Kind::eInt32Array, reader(&WizardConfig::getUdpPorts)},
        {Keys::kEnableDnsTest, Kind::eBoolean, reader(&WizardConfig::getEnableDnsTest)},
        {Keys::kEnableUdpTest, Kind::eBoolean, reader(&WizardConfig::getEnableUdpTest)},
        {Keys::kEnableIpRangeTest, Kind::eBoolean, reader(&WizardConfig::getEnableIpRangeTest)},
        {Keys::kEnableDPD, Kind::eBoolean, reader(&WizardConfig::getEnableDPD)},
        {Keys::kEnableWpad, Kind::eBoolean, reader(&WizardConfig::getEnableWpad)},
        {Keys::kEnablePac, Kind::eBoolean, reader(&WizardConfig::getEnablePac)},
        {Keys::kEnableInternalPacParser, Kind::eBoolean, reader(&WizardConfig::getEnableInternalPacParser)},
        {Keys::kEnableExternalPacParser, Kind::eBoolean, reader(&WizardConfig::getEnableExternalPacParser)},
        {Keys::kEnableBrowserSearch, Kind::eBoolean, reader(&WizardConfig::getEnableBrowserSearch)},
        {Keys::kEnableRegistrySearch, Kind::eBoolean, reader(&WizardConfig::getEnableRegistrySearch)},
        {Keys::kEnableDirectConnect, Kind::eBoolean, reader(&WizardConfig::getEnableDirectConnect)},
        {Keys::kUserProxy, Kind::eContainer, reader(&WizardConfig::getUserProxy)},
        {Keys::kType, Kind::eInt32, reader(&WizardConfig::getType)},
        {Keys::kAddress, Kind::eString, reader(&WizardConfig::getAddress)},
        {Keys::kIpv4, Kind::eInt32, reader(&WizardConfig::getIpv4)},
        {Keys::kIpv6, Kind::eString, reader(&WizardConfig::getIpv6)},
        {Keys::kPort, Kind::eInt32, reader(&WizardConfig::getPort)},
    };
    return cases;
}

// The warnings of the component "WizardConfig" at level 2.
std::vector<std::string> configWarnings(const qvtest::LogCapture& log)
{
    // Only level-2 records of the WizardConfig component count, so log output from other
    // components does not disturb the counts below.
    std::vector<std::string> warnings;
    for (const qvtest::LoggedRecord& record : log.snapshot()) {
        if (record.level == 2 && record.component == u"WizardConfig") warnings.push_back(utf8(record.message.c_str()));
    }
    return warnings;
}

bool contains(const std::string& text, const std::string& part)
{
    // A substring test. The warning text around the expected phrase may vary.
    return text.find(part) != std::string::npos;
}

// For each row there are three fresh containers: one holds a value of the right kind, one has no
// member, and one has a member of another kind. Only the first may read without a warning. The
// other two must answer the empty value with exactly one warning.
TEST(WizardConfigTest, GettersAnswerTheValueOrLogAndAnswerTheEmptyValue)
{
    for (const GetterCase& c : getterCases()) {
        const std::string name = utf8(c.name);
        // Names the member in any failure message raised inside this iteration.
        SCOPED_TRACE(name);
        {
            QvContainer container;
            storePresentValue(container, c.name, c.kind);
            // The capture starts after the value is stored, so only what the getter logs is seen.
            qvtest::LogCapture log;
            // A temporary WizardConfig is built over the container just for this one read.
            EXPECT_EQ(c.read(WizardConfig(container)), presentText(c.kind));
            EXPECT_TRUE(configWarnings(log).empty());
        }
        {
            QvContainer container;
            qvtest::LogCapture log;
            EXPECT_EQ(c.read(WizardConfig(container)), emptyText(c.kind));
            const std::vector<std::string> warnings = configWarnings(log);
            ASSERT_EQ(warnings.size(), 1u);
            // The warning must name the missing member in quotes.
            EXPECT_TRUE(contains(warnings[0], "Member \"" + name + "\" not found")) << warnings[0];
        }
        {
            QvContainer container;
            // A text where the getter wants a number, and a number anywhere else.
            const Kind other = c.kind == Kind::eInt32 ? Kind::eString : Kind::eInt32;
            storePresentValue(container, c.name, other);
            qvtest::LogCapture log;
            EXPECT_EQ(c.read(WizardConfig(container)), emptyText(c.kind));
            const std::vector<std::string> warnings = configWarnings(log);
            ASSERT_EQ(warnings.size(), 1u);
            // The warning names the value class that was actually stored. For example, kTimeoutMs
            // expects eInt32, gets text instead, and the warning mentions CStringValue.
            const std::string stored = other == Kind::eString ? "CStringValue" : "CInt32Value";
            EXPECT_TRUE(contains(warnings[0], "Member \"" + name + "\" expected type <class container::value::" +
                                                  stored + ">"))
                << warnings[0];
        }
    }
}

// A has* test only asks whether the member exists, whatever its kind. Reading the value with the
// wrong kind still fails.
TEST(WizardConfigTest, PresenceTestsAnswerForAMemberOfAnyKind)
{
    QvContainer wizConfig;
    // An int32 under a boolean key: the member is present, but its kind is wrong for getEnableDPD.
    wizConfig.setInt32(Keys::kEnableDPD, 1);
    wizConfig.setBoolean(Keys::kEnablePac, false);
    // Text where a nested record belongs still counts as present for hasUserProxy.
    wizConfig.setString(Keys::kUserProxy, u"not a record");
    const WizardConfig view(wizConfig);
    EXPECT_TRUE(view.hasEnableDPD());
    EXPECT_TRUE(view.hasEnablePac());
    EXPECT_TRUE(view.hasUserProxy());
    EXPECT_FALSE(view.hasEnableWpad());
    EXPECT_FALSE(view.hasEnableDirectConnect());
    // Nothing was stored under the wizConfig key itself, so this member is absent.
    EXPECT_FALSE(view.hasWizConfig());
    {
        qvtest::LogCapture log;
        EXPECT_FALSE(view.getEnableDPD());
        // The wrong kind gives false plus one warning, as in the table test.
        EXPECT_EQ(configWarnings(log).size(), 1u);
    }
}

TEST(WizardConfigTest, SettersInsertOrReplaceAndStoreNestedContainersAsCopies)
{
    QvContainer container;
    // config writes into container itself. Later direct edits to container and edits through
    // config act on the same members.
    WizardConfig config(container);
    config.setTimeoutMs(1000);
    // The second set replaces the first value and adds no second member.
    config.setTimeoutMs(2000);
    config.setTcpServer(u"ZUR");
    config.setPorts({8200});
    config.setEnableUdpTest(false);
    EXPECT_EQ(config.getTimeoutMs(), 2000);
    EXPECT_EQ(utf8(config.getTcpServer()), "ZUR");
    EXPECT_EQ(config.getPorts(), std::vector<int32>{8200});
    EXPECT_FALSE(config.getEnableUdpTest());

    // A setter replaces a member of another kind.
    container.setString(Keys::kEnableDnsTest, u"yes");
    // The boolean setter overwrites the text member stored directly just before, and the getter
    // then reads it without a warning.
    config.setEnableDnsTest(true);
    EXPECT_TRUE(config.getEnableDnsTest());

    QvContainer wizConfig;
    WizardConfig switches(wizConfig);
    switches.setEnableWpad(false);
    QvContainer userProxy;
    // proxy writes the proxy record's members into userProxy.
    WizardConfig proxy(userProxy);
    proxy.setType(1);
    proxy.setAddress(u"proxy.test");
    proxy.setPort(8080);
    // Stores userProxy inside wizConfig. The checks after the edits below show that this stores a
    // copy.
    switches.setUserProxy(userProxy);
    // Likewise stores wizConfig, which now holds the user proxy, inside container.
    config.setWizConfig(wizConfig);

    // Changing the originals afterwards changes nothing stored.
    proxy.setPort(3128);
    switches.setEnableWpad(true);
    switches.setEnableDPD(true);
    // The getter answers a container value, so stored can be wrapped and read independently of
    // wizConfig.
    QvContainer stored = config.getWizConfig();
    const WizardConfig storedSwitches(stored);
    EXPECT_FALSE(storedSwitches.getEnableWpad());
    // DPD was set on the original only after it had been stored, so the stored copy lacks it
    // entirely.
    EXPECT_FALSE(storedSwitches.hasEnableDPD());
    QvContainer storedProxy = storedSwitches.getUserProxy();
    // The stored proxy keeps port 8080. The later change to 3128 reached only userProxy.
    EXPECT_EQ(WizardConfig(storedProxy).getPort(), 8080);
}

// Records the calls in their order, for the order of applyToCdaSettings.
class RecordingCdaSettings final : public IWizCdaSettingsSetter
{
public:
    // Records only the proxy's host, which is enough to prove the user proxy arrived and came
    // first.
    QvResult setUserProxy(const JProxyDef& proxy) override { return record("UserProxy:" + utf8(proxy.host)); }
    QvResult setEnableDPD(uint8 enable) override { return record("DPD", enable); }
    QvResult setEnableWpad(uint8 enable) override { return record("Wpad", enable); }
    QvResult setEnablePac(uint8 enable) override { return record("Pac", enable); }
    QvResult setEnableInternalPacParser(uint8 enable) override { return record("InternalPacParser", enable); }
    QvResult setEnableExternalPacParser(uint8 enable) override { return record("ExternalPacParser", enable); }
    QvResult setEnableBrowserSearch(uint8 enable) override { return record("BrowserSearch", enable); }
    QvResult setEnableRegistrySearch(uint8 enable) override { return record("RegistrySearch", enable); }
    QvResult setEnableDirectConnect(uint8 enable) override { return record("DirectConnect", enable); }

    // Public, so the test can compare the full sequence after applyToCdaSettings returns.
    std::vector<std::string> calls;

private:
    // std::to_string promotes the uint8 to an integer, so a switch shows as "DPD=0" and not as a
    // raw character.
    QvResult record(const std::string& call, uint8 value)
    {
        return record(call + "=" + std::to_string(value));
    }
    QvResult record(const std::string& call)
    {
        calls.push_back(call);
        // Every call fails, yet the test expects all nine calls, which shows that
        // applyToCdaSettings keeps going after a failed set.
        return QvResult(QvError::eBadStatus);  // answers are not looked at
    }
};

// Sets the switches in the reverse of the order applyToCdaSettings uses. The recorded order
// therefore reflects the apply order, not the order of storage.
void setAllSwitches(WizardConfig& switches, bool enable)
{
    switches.setEnableDirectConnect(enable);
    switches.setEnableRegistrySearch(enable);
    switches.setEnableBrowserSearch(enable);
    switches.setEnableExternalPacParser(enable);
    switches.setEnableInternalPacParser(enable);
    switches.setEnablePac(enable);
    switches.setEnableWpad(enable);
    switches.setEnableDPD(enable);
}

TEST(WizardConfigTest, ApplyToCdaSettingsSetsTheUserProxyFirstThenTheSwitchesInOrder)
{
    QvContainer wizConfig;
    WizardConfig switches(wizConfig);
    // All eight switches are stored, so each of them produces a call.
    setAllSwitches(switches, false);
    // Replaces only WPAD, which then appears as "Wpad=1" among zeros.
    switches.setEnableWpad(true);
    QvContainer userProxy;
    // The record holds only an address, which is enough for the proxy's host to reach the
    // recording.
    WizardConfig(userProxy).setAddress(u"proxy.test");
    switches.setUserProxy(userProxy);

    const auto recording = std::make_shared<RecordingCdaSettings>();
    // The shared pointer converts to the setter interface that applyToCdaSettings takes.
    switches.applyToCdaSettings(recording);
    EXPECT_EQ(recording->calls,
              (std::vector<std::string>{"UserProxy:proxy.test", "DPD=0", "Wpad=1", "Pac=0", "InternalPacParser=0",
                                        "ExternalPacParser=0", "BrowserSearch=0", "RegistrySearch=0",
                                        "DirectConnect=0"}));

    // Passing no settings must simply return. The test only needs the call to complete without
    // crashing.
    switches.applyToCdaSettings(nullptr);  // no settings, nothing to do
}

TEST(WizardConfigTest, ApplyToCdaSettingsChangesOnlyWhatIsPresent)
{
    struct Expected
    {
        uint8 dpd, wpad, pac, internalParser, externalParser, browser, registry, direct;
    };
    // Reads the switches in the same order that applyToCdaSettings sets them.
    const auto readSwitches = [](const WizCdaSettings& settings) {
        return std::vector<int>{settings.getEnableDPD(),
                                settings.getEnableWpad(),
                                settings.getEnablePac(),
                                settings.getEnableInternalPacParser(),
                                settings.getEnableExternalPacParser(),
                                settings.getEnableBrowserSearch(),
                                settings.getEnableRegistrySearch(),
                                settings.getEnableDirectConnect()};
    };
    const WizCdaSettings fresh;
    // A fresh WizCdaSettings has DPD off and the other seven switches on, with an empty user
    // proxy. The cases below change these defaults.
    EXPECT_EQ(readSwitches(fresh), (std::vector<int>{0, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(fresh.getUserProxy(), JProxyDef());

    {
        SCOPED_TRACE("only WPAD off");
        QvContainer wizConfig;
        // Only WPAD is stored. The other seven members are absent and must leave their defaults
        // untouched.
        WizardConfig(wizConfig).setEnableWpad(false);
        const auto settings = std::make_shared<WizCdaSettings>();
        WizardConfig(wizConfig).applyToCdaSettings(settings);
        EXPECT_EQ(readSwitches(*settings), (std::vector<int>{0, 0, 1, 1, 1, 1, 1, 1}));
        // There is no UserProxy member, so the default proxy stays in place.
        EXPECT_EQ(settings->getUserProxy(), JProxyDef());
    }
    {
        SCOPED_TRACE("every switch on");
        QvContainer wizConfig;
        WizardConfig switches(wizConfig);
        setAllSwitches(switches, true);
        const auto settings = std::make_shared<WizCdaSettings>();
        switches.applyToCdaSettings(settings);
        // Every switch stored as on, which lifts DPD from its default 0 to 1.
        EXPECT_EQ(readSwitches(*settings), (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1}));
    }
}

// A proxy record with type, address and port but without Ipv4 or Ipv6. Callers add those as their
// case needs.
QvContainer pagesUserProxy(int32 port)
{
    QvContainer userProxy;
    WizardConfig proxy(userProxy);
    proxy.setType(1);
    proxy.setAddress(u"proxy.test");
    proxy.setPort(port);
    return userProxy;
}

TEST(WizardConfigTest, ToProxyDefConvertsTheRecordAndWarnsOfMissingAddresses)
{
    QvContainer userProxy = pagesUserProxy(8080);
    qvtest::LogCapture log;
    const JProxyDef proxy = WizardConfig(userProxy).toProxyDef();
    // A stored type of 1 converts to the HTTP proxy type.
    EXPECT_EQ(proxy.type, sockets::jinet::eProxyHttp);
    EXPECT_EQ(utf8(proxy.host), "proxy.test");
    // A missing Ipv4 becomes zero and a missing Ipv6 becomes the all-zero address.
    EXPECT_EQ(proxy.ipv4, 0u);
    EXPECT_EQ(proxy.ipv6, sockets::jscheduler::Ipv6Address{});
    EXPECT_EQ(proxy.port, 8080);
    const std::vector<std::string> warnings = configWarnings(log);
    // Exactly two warnings, in this order, because only Ipv4 and then Ipv6 are missing from the
    // record.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(contains(warnings[0], "Member \"Ipv4\" not found")) << warnings[0];
    EXPECT_TRUE(contains(warnings[1], "Member \"Ipv6\" not found")) << warnings[1];
}

TEST(WizardConfigTest, ToProxyDefKeepsTheLowPortBitsAndOnlyA16ByteIpv6Address)
{
    sockets::jscheduler::Ipv6Address loopback{};
    // Only the last of the sixteen bytes is set, the form the "::1" case below expects.
    loopback[15] = 1;
    struct Case
    {
        int32 port;
        const QvChar* ipv6;  // null: absent
        uint16 expectedPort;
        sockets::jscheduler::Ipv6Address expectedIpv6;
    } cases[] = {
        {70000, nullptr, 4464, {}},
        {65535, nullptr, 65535, {}},
        {8080, u"AAAAAAAAAAAAAAAAAAAAAQ==", 8080, loopback},  // ::1
        {8080, u"AAAAAAAAAAAAAAAAAAAA", 8080, {}},            // 15 bytes
        {8080, u"AAAAAAAAAAAAAAAAAAAAAAAA", 8080, {}},        // 18 bytes
        {8080, u"!!!!", 8080, {}},                            // nothing of the alphabet
        {8080, u"A", 8080, {}},                               // a lone character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.port << " " << (c.ipv6 != nullptr ? utf8(c.ipv6) : "(no Ipv6)"));
        QvContainer userProxy = pagesUserProxy(c.port);
        // Ipv4 is always present here, so only the Ipv6 member varies between cases. The value
        // must come through unchanged.
        userProxy.setInt32(Keys::kIpv4, 0x0100007F);
        // A null ipv6 leaves the member absent, which converts to the zero address.
        if (c.ipv6 != nullptr) userProxy.setString(Keys::kIpv6, c.ipv6);
        const JProxyDef proxy = WizardConfig(userProxy).toProxyDef();
        EXPECT_EQ(proxy.port, c.expectedPort);
        EXPECT_EQ(proxy.ipv4, 0x0100007Fu);
        // Any Ipv6 text that does not decode to exactly 16 bytes gives the all-zero address.
        EXPECT_EQ(proxy.ipv6, c.expectedIpv6);
    }
}

} // namespace
} // namespace wizard_config_test
