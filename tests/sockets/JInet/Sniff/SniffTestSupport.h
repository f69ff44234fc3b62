/*
 * The recording classes implement the sniffer listener interfaces by appending each call's
 * arguments to a public vector, so a test reads what a run reported once it ends. ScriptedCreator
 * builds ScriptedSniffer tasks that replay a fixed list of ProxyReports to their resolver.
 * FixtureSources points HOME and the registry root at temporary folders and builds a JInetConfig
 * with registry storage and a product configuration on kProductKey. runUntil ties these to a
 * scheduler by turning it with short real sleeps until a condition holds.
 */
#pragma once
// Helpers of the proxy discovery tests: sinks that record what sniffers report,
// the fixture sources (a temporary registry root and HOME), a configuration over
// them, and a loop that turns a scheduler until a discovery run ends.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/Registry/QvClearEntry.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Interface/JInetPersistentRegistryStorage.h"
#include "sockets/JInet/Interface/JInetProductConfig.h"
#include "sockets/JInet/Sniff/IDirectSnifferListener.h"
#include "sockets/JInet/Sniff/IProxySnifferCreator.h"
#include "sockets/JInet/Sniff/JDirectProxySniffer.h"
#include "sockets/JInet/Sniff/IProxyDiscoveryListener.h"
#include "sockets/JInet/Sniff/IScriptSnifferListener.h"
#include "sockets/JScheduler/JScheduler.h"
#include "tests/support/ScopedEnvironmentVariable.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/TemporaryRegistryRoot.h"
#include "tests/support/WideText.h"

namespace sockets::jinet::sniff_test {

// These paths are relative to the registry root, which FixtureSources replaces with a temporary
// one under HKEY_CURRENT_USER.
inline constexpr const QvChar* kProductKey = u"Software/MorvaneInc/Tessarin";
inline constexpr const QvChar* kOldProductKey = u"Software/Vaskel/Tessarin";
inline constexpr const QvChar* kInternetSettingsKey = u"Software/Microsoft/Windows/CurrentVersion/Internet Settings";

// Holds the arguments of one resolve() call; ScriptedSniffer also takes a list of these as what it
// reports.
struct ProxyReport
{
    JProxyEndpoint endpoint;
    FidelityScore score;
    JDetectorsHistory history;

    // UTF-8 so tests can compare hosts with plain string literals.
    std::string host() const { return qvtest::utf8(endpoint.host); }
};

class RecordingResolver final : public IDirectSnifferListener
{
public:
    // Appends every report, duplicates included, in call order.
    void resolve(const JProxyEndpoint& endpoint, const FidelityScore& score, const JDetectorsHistory& history) override
    {
        reports.push_back({endpoint, score, history});
    }

    std::vector<ProxyReport> reports;
};

struct ScriptReport
{
    std::string url;
    FidelityScore score;
    int32 bits = 0;
};

class RecordingScriptCollector final : public IScriptSnifferListener
{
public:
    void add(const QvString& url, const FidelityScore& score, int32 sourceBits) override
    {
        reports.push_back({qvtest::utf8(url), score, sourceBits});
    }

    std::vector<ScriptReport> reports;
};

class FinishCounter final : public IProxyDiscoveryListener
{
public:
    // Counts calls, so a test can tell both whether the run ended and whether it ended more than
    // once.
    void discoveryFinished() override { ++finished; }
    int finished = 0;
};

// A direct sniffer that reports a fixed list.
class ScriptedSniffer final : public JDirectProxySniffer
{
public:
    explicit ScriptedSniffer(std::vector<ProxyReport> reports) : _reports(std::move(reports)) {}

protected:
    void handleSniff() override
    {
        // The resolver is fetched again for each report, and a null resolver skips that report
        // instead of failing.
        for (const ProxyReport& report : _reports)
            if (IDirectSnifferListener* resolver = getResolver()) resolver->resolve(report.endpoint, report.score, report.history);
    }

private:
    std::vector<ProxyReport> _reports;
};

class ScriptedCreator final : public IProxySnifferCreator
{
public:
    ScriptedCreator(const QvChar* name, std::vector<ProxyReport> reports) : _name(name), _reports(std::move(reports)) {}

    const QvChar* getName() const override { return _name; }
    // The script listener is ignored, because these sniffers report only endpoints. The sniffer
    // gets its direct listener before being handed out as the task. The result of createSniffer is
    // not checked; here it always returns eNoError.
    int32 createTask(const std::shared_ptr<IDirectSnifferListener>& directListener,
                     const std::shared_ptr<IScriptSnifferListener>&,
                     std::shared_ptr<jscheduler::JParallelTaskBase>& task) override
    {
        std::shared_ptr<JProxySnifferBase> sniffer;
        createSniffer(sniffer);
        sniffer->setDirectListener(directListener);
        task = sniffer;
        return QvError::eNoError;
    }
    int32 createSniffer(std::shared_ptr<JProxySnifferBase>& sniffer) override
    {
        // Each call builds a fresh sniffer with its own copy of the list, so every task replays
        // the whole list.
        sniffer = std::make_shared<ScriptedSniffer>(_reports);
        return QvError::eNoError;
    }

private:
    const QvChar* _name;
    std::vector<ProxyReport> _reports;
};

// Turns the scheduler until the condition holds (10 s of real time at most, so a
// fault fails instead of hanging): lookups answer from pool threads.
template <typename Condition>
bool runUntil(jscheduler::JScheduler& scheduler, Condition condition)
{
    // Real time, not scheduler time, bounds the loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Each turn runs ready work without waiting. The 1 ms sleep gives the pool threads time to
        // post their answers.
        scheduler.runOnce(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline void writeFile(const std::filesystem::path& path, const std::string& content)
{
    std::filesystem::create_directories(path.parent_path());
    // Missing parent folders are created first, so nested profile paths work. Binary mode writes
    // the content byte for byte, and the temporary stream closes at the end of the statement.
    std::ofstream(path, std::ios::binary) << content;
}

// Every source the sniffers read lives in temporary folders: the registry root,
// HOME (XDG_CONFIG_HOME unset) and the product's keys under HKEY_CURRENT_USER.
class FixtureSources
{
public:
    // Members are built in declaration order: registryRoot, home, _home, _configHome, then config.
    // That order makes home.path() valid when HOME is set, and builds config only after both
    // variables have been changed. Reordering the members would break this.
    FixtureSources()
        : _home("HOME", home.path().string()), _configHome("XDG_CONFIG_HOME", std::nullopt),
          config(std::make_shared<JInetConfig>())
    {
        config->setPersistentStorage(std::make_shared<JInetPersistentRegistryStorage>());
        // The product configuration uses the current-user scope and both product keys, so sniffers
        // can read the current and the old ConnectionInfo keys.
        config->setProductConfig(std::make_shared<JInetProductConfig>(QvClearEntry::kCurrentUser, 1, kProductKey,
                                                                      kOldProductKey, u"https://www.example.com/",
                                                                      false, false));
    }

    // Each accessor returns a new entry on its path, so tests can write values before a run or
    // read them after.
    QvClearEntry internetSettings() const { return QvClearEntry(kInternetSettingsKey, QvClearEntry::kCurrentUser); }
    QvClearEntry connectionInfo() const
    {
        return QvClearEntry(QvString(kProductKey) + u"/ConnectionInfo", QvClearEntry::kCurrentUser);
    }
    QvClearEntry oldConnectionInfo() const
    {
        return QvClearEntry(QvString(kOldProductKey) + u"/ConnectionInfo", QvClearEntry::kCurrentUser);
    }

    std::filesystem::path firefoxFolder() const { return home.path() / ".mozilla" / "firefox"; }

    // A Firefox profile list with one relative profile holding the preferences.
    void writeFirefoxProfile(const std::string& prefs) const
    {
        // IsRelative=1 makes Path relative to the firefox folder, so the profile's prefs.js goes
        // to abcd.default inside it.
        writeFile(firefoxFolder() / "profiles.ini",
                  "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\nPath=abcd.default\n");
        writeFile(firefoxFolder() / "abcd.default" / "prefs.js", prefs);
    }

    qvtest::TemporaryRegistryRoot registryRoot;
    qvtest::TemporaryFolder home;

private:
    qvtest::ScopedEnvironmentVariable _home;
    qvtest::ScopedEnvironmentVariable _configHome;

public:
    std::shared_ptr<JInetConfig> config;
};

} // namespace sockets::jinet::sniff_test
