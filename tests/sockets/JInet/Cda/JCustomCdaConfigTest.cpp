/*
 * Checks how JCustomCdaConfig turns its source switches into an ordered list of sniffer creators,
 * and how it takes its script processor creators from a shared JInetConfig. It also checks that
 * JProxyDiscoveryFactory maps each ProxySnifferKind and ScriptProcessorKind to a concrete class.
 * The helper namesOf builds the creator list and reduces it to display names, so each expectation
 * compares name sequences. The config yields no creator until setConfig has given it a
 * configuration.
 */
#include "sockets/JInet/Cda/JCustomCdaConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Sniff/IProxySnifferCreator.h"
#include "sockets/JInet/Sniff/IScriptProcessor.h"
#include "sockets/JInet/Sniff/JDirectSnifferIE.h"
#include "sockets/JInet/Sniff/JDirectSnifferMozilla.h"
#include "sockets/JInet/Sniff/JDirectSnifferSnmp.h"
#include "sockets/JInet/Sniff/JProxyDiscoveryFactory.h"
#include "sockets/JInet/Sniff/JRegistrySniffer.h"
#include "sockets/JInet/Sniff/JScriptParser.h"
#include "sockets/JInet/Sniff/JScriptProcessorWinHttp.h"
#include "sockets/JInet/Sniff/JScriptSnifferIE.h"
#include "sockets/JInet/Sniff/JScriptSnifferMozilla.h"
#include "sockets/JInet/Sniff/JScriptSnifferWpad.h"
#include "tests/support/WideText.h"

namespace sockets::jinet {
namespace custom_cda_config_test {

std::vector<std::string> namesOf(const JCustomCdaConfig& cdaConfig)
{
    // Starts with one null entry. The empty result before setConfig shows that
    // buildSnifferCreators replaces the list's contents; an entry left over would be dereferenced
    // in the loop below.
    JCustomCdaConfig::SnifferCreatorList creators{nullptr};
    cdaConfig.buildSnifferCreators(creators);
    std::vector<std::string> names;
    for (const auto& creator : creators)
        names.push_back(qvtest::utf8(creator->getName()));
    return names;
}

TEST(JCustomCdaConfigTest, TheSwitchesChooseTheSourcesInTheirOrder)
{
    auto config = std::make_shared<JInetConfig>();
    JCustomCdaConfig cdaConfig;
    // Without a JInetConfig there is nothing to take creators from, whatever the switches say.
    EXPECT_TRUE(namesOf(cdaConfig).empty());
    cdaConfig.setConfig(config);

    // The defaults turn on every source but SNMP. Direct sources come first, then the script
    // sources, with WPAD last.
    EXPECT_EQ(namesOf(cdaConfig), (std::vector<std::string>{"Registry", "IE", "Firefox", "Netscape", "IE script",
                                                            "Firefox script", "Netscape script", "WPAD script"}));
    EXPECT_TRUE(cdaConfig.isDirectEnabled());
    JCustomCdaConfig::ScriptProcessorCreatorList processors;
    cdaConfig.buildScriptProcessorCreators(processors);
    // The processors are the configuration's own list, compared element for element.
    EXPECT_EQ(processors, config->getScriptProcessorCreators());

    cdaConfig.setRegistryEnabled(false);
    cdaConfig.setWpadEnabled(false);
    EXPECT_EQ(namesOf(cdaConfig), (std::vector<std::string>{"IE", "Firefox", "Netscape", "IE script",
                                                            "Firefox script", "Netscape script"}));
    cdaConfig.setBrowserEnabled(false);
    // The browser switch removes the three direct browser sources and leaves their script
    // counterparts, which the PAC switch governs.
    EXPECT_EQ(namesOf(cdaConfig), (std::vector<std::string>{"IE script", "Firefox script", "Netscape script"}));
    cdaConfig.setPacEnabled(false);
    cdaConfig.setSnmpEnabled(true);
    // With PAC off no script source is left. SNMP adds the source named Dynamic.
    EXPECT_EQ(namesOf(cdaConfig), std::vector<std::string>{"Dynamic"});
    cdaConfig.setWpadEnabled(true);
    // WPAD is appended after Dynamic: the list keeps its fixed order whatever order the switches
    // were set in.
    EXPECT_EQ(namesOf(cdaConfig), (std::vector<std::string>{"Dynamic", "WPAD script"}));
    cdaConfig.setWpadEnabled(false);
    cdaConfig.setSnmpEnabled(false);
    EXPECT_TRUE(namesOf(cdaConfig).empty());
    cdaConfig.buildScriptProcessorCreators(processors);
    // With PAC and WPAD off there is no script to run, so no processor is built either.
    EXPECT_TRUE(processors.empty());
    cdaConfig.setDirectEnabled(false);
    // The direct switch is a flag of its own; the sniffer list above was already empty.
    EXPECT_FALSE(cdaConfig.isDirectEnabled());

    // The lists share the configuration's creators.
    cdaConfig.setRegistryEnabled(true);
    JCustomCdaConfig::SnifferCreatorList creators;
    cdaConfig.buildSnifferCreators(creators);
    ASSERT_EQ(creators.size(), 1u);
    // Pointer equality: the built list holds the very creator at index 3 of the configuration's
    // direct list, not another object.
    EXPECT_EQ(creators[0], config->getDirectSnifferCreators()->at(3));
}

TEST(JProxyDiscoveryFactoryTest, MakesTheBrowserAndStoredListSniffers)
{
    JInetConfig config;
    JProxyDiscoveryFactory factory;
    auto made = [&](ProxySnifferKind kind) {
        std::shared_ptr<JProxySnifferBase> sniffer;
        // Every kind is expected to succeed against a default JInetConfig.
        EXPECT_EQ(factory.createSniffer(kind, config, sniffer), QvError::eNoError);
        return sniffer;
    };
    EXPECT_NE(std::dynamic_pointer_cast<JDirectSnifferIE>(made(ProxySnifferKind::eIeDirect)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<JScriptSnifferIE>(made(ProxySnifferKind::eIeScript)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<JDirectSnifferMozilla>(made(ProxySnifferKind::eFirefoxDirect)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<JScriptSnifferMozilla>(made(ProxySnifferKind::eFirefoxScript)), nullptr);
    // Firefox and Netscape share the Mozilla classes, for both direct and script sniffing.
    EXPECT_NE(std::dynamic_pointer_cast<JDirectSnifferMozilla>(made(ProxySnifferKind::eNetscapeDirect)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<JScriptSnifferMozilla>(made(ProxySnifferKind::eNetscapeScript)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<JRegistrySniffer>(made(ProxySnifferKind::eRegistry)), nullptr);

    EXPECT_NE(std::dynamic_pointer_cast<JScriptSnifferWpad>(made(ProxySnifferKind::eWpadScript)), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<JDirectSnifferSnmp>(made(ProxySnifferKind::eSnmpDirect)), nullptr);

    const auto shared = std::make_shared<JInetConfig>();
    std::shared_ptr<IScriptProcessor> parser;
    // Script processors take the configuration as a shared pointer, while createSniffer above
    // takes a reference.
    EXPECT_EQ(factory.createScriptProcessor(ScriptProcessorKind::eParser, true, shared, parser), QvError::eNoError);
    EXPECT_NE(std::dynamic_pointer_cast<JScriptParser>(parser), nullptr);
    std::shared_ptr<IScriptProcessor> winHttp;
    EXPECT_EQ(factory.createScriptProcessor(ScriptProcessorKind::eWinHttp, false, shared, winHttp), QvError::eNoError);
    EXPECT_NE(std::dynamic_pointer_cast<JScriptProcessorWinHttp>(winHttp), nullptr);
}

} // namespace custom_cda_config_test
} // namespace sockets::jinet
