/*
 * Sets up a throw-away Kerberos realm for tests with the system's KDC tools. start hands configure
 * to _process, which calls it with a folder and a port; configure writes krb5.conf, kdc.conf and
 * an empty ACL, creates the database, adds the user and service principals, exports the service
 * keys and returns the KDC command and environment. Every tool runs through runTool, which throws
 * with the tool's log when it fails. obtainTicket, used after start, puts a user's ticket into the
 * realm's credentials cache.
 */
#include "tests/support/KerberosRealm.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/ChildProcess.h"

namespace qvtest {

namespace {

constexpr const char* kKdc = "/usr/sbin/krb5kdc";
constexpr const char* kDatabaseUtility = "/usr/sbin/kdb5_util";
constexpr const char* kAdministration = "/usr/sbin/kadmin.local";
constexpr const char* kInit = "/usr/bin/kinit";
constexpr std::chrono::seconds kToolTimeout{60};

std::vector<std::string> realmEnvironment(const std::filesystem::path& folder)
{
    // Every tool sees the same configuration, KDC profile and credentials cache in the folder, and
    // no replay cache.
    return {"KRB5_CONFIG=" + (folder / "krb5.conf").string(), "KRB5_KDC_PROFILE=" + (folder / "kdc.conf").string(),
            "KRB5CCNAME=FILE:" + (folder / "ccache").string(), "KRB5RCACHETYPE=none"};
}

// Runs a tool to its end, its output in a log file of its own per run.
void runTool(const std::filesystem::path& folder, const std::vector<std::string>& arguments)
{
    // The counter is shared by every realm in the process, so no run overwrites another's log; the
    // first run writes tool-1.log.
    static std::atomic<int> runs{0};
    const std::filesystem::path log = folder / ("tool-" + std::to_string(++runs) + ".log");
    ChildProcess tool(arguments, {.output = log, .environment = realmEnvironment(folder)});
    // A timeout, a missing exit status and a nonzero status all count as failure; the tool is
    // stopped before its log is read into the message.
    if (!tool.waitForExit(kToolTimeout) || !tool.exitStatus() || *tool.exitStatus() != 0) {
        tool.stop();
        std::ostringstream message;
        message << arguments[0] << " failed";
        for (std::size_t i = 1; i < arguments.size(); ++i) message << ' ' << arguments[i];
        message << ":\n" << std::ifstream(log).rdbuf();
        throw std::runtime_error(message.str());
    }
}

void kadmin(const std::filesystem::path& folder, const std::string& realm, const std::string& query)
{
    runTool(folder, {kAdministration, "-r", realm, "-q", query});
}

}  // namespace

KerberosRealmOptions proxyRealmOptions()
{
    KerberosRealmOptions options;
    options.services = {"HTTP/proxy.qv.test"};
    options.users = {{"alice", "Secret-1"}};
    return options;
}

KerberosRealm::KerberosRealm(KerberosRealmOptions options) : _options(std::move(options)) {}

bool KerberosRealm::available()
{
    // Only checks that each tool is executable; it starts nothing.
    for (const char* program : {kKdc, kDatabaseUtility, kAdministration, kInit}) {
        if (access(program, X_OK) != 0) return false;
    }
    return true;
}

std::string KerberosRealm::startOrExplain()
{
    // An empty result means the realm started; any other text says why it did not.
    if (!available()) {
        return "The Kerberos test realm needs Debian's krb5-kdc, krb5-admin-server and krb5-user "
               "(scripts/deps installs them)";
    }
    try {
        start();
    } catch (const std::exception& error) {
        return std::string("The Kerberos test realm could not start: ") + error.what();
    }
    return {};
}

void KerberosRealm::start()
{
    _process.start("127.0.0.1", _options.startTimeout,
                   [this](const std::filesystem::path& folder, std::uint16_t port) { return configure(folder, port); });
}

std::filesystem::path KerberosRealm::clientConfig() const
{
    return _process.folder() / "krb5.conf";
}

std::filesystem::path KerberosRealm::keytab() const
{
    return _process.folder() / "services.keytab";
}

std::string KerberosRealm::credentialsCache() const
{
    // Same cache path as realmEnvironment, so kinit's ticket is what the client finds.
    return "FILE:" + (_process.folder() / "ccache").string();
}

std::vector<std::string> KerberosRealm::clientEnvironment() const
{
    // Clients get only the configuration and the cache, not the KDC profile.
    return {"KRB5_CONFIG=" + clientConfig().string(), "KRB5CCNAME=" + credentialsCache()};
}

void KerberosRealm::obtainTicket(const std::string& user)
{
    const std::filesystem::path folder = _process.folder();
    const std::filesystem::path userKeytab = folder / (user + ".keytab");
    // The user's current keys, unchanged, so its password stays valid too.
    kadmin(folder, _options.realm, "ktadd -norandkey -k " + userKeytab.string() + " " + user);
    // kinit authenticates with the exported keys, not by password, so no prompt is needed.
    runTool(folder, {kInit, "-k", "-t", userKeytab.string(), "-c", credentialsCache(), user + "@" + _options.realm});
}

ProxyLaunch KerberosRealm::configure(const std::filesystem::path& folder, std::uint16_t port) const
{
    const std::string portText = std::to_string(port);
    const std::string realm = _options.realm;
    writeTextFile(folder / "krb5.conf",
                  "[libdefaults]\n"
                  "    default_realm = " + realm + "\n"
                  "    dns_lookup_kdc = false\n"
                  "    dns_lookup_realm = false\n"
                  "    dns_canonicalize_hostname = false\n"
                  "    rdns = false\n"
                  "    udp_preference_limit = 1\n"  // always TCP: start() waits for the TCP port

                  "[realms]\n"
                  "    " + realm + " = {\n"
                  "        kdc = 127.0.0.1:" + portText + "\n"
                  "    }\n");
    // The KDC listens on the same port over UDP and TCP.
    writeTextFile(folder / "kdc.conf",
                  "[kdcdefaults]\n"
                  "    kdc_listen = 127.0.0.1:" + portText + "\n"
                  "    kdc_tcp_listen = 127.0.0.1:" + portText + "\n"
                  "[realms]\n"
                  "    " + realm + " = {\n"
                  "        database_name = " + (folder / "principal").string() + "\n"
                  "        key_stash_file = " + (folder / "stash").string() + "\n"
                  "        acl_file = " + (folder / "kadm5.acl").string() + "\n"
                  "        max_life = 1h\n"
                  "        supported_enctypes = aes256-cts-hmac-sha1-96:normal aes128-cts-hmac-sha1-96:normal\n"
                  "    }\n"
                  "[logging]\n"
                  "    kdc = FILE:" + (folder / "kdc.log").string() + "\n"
                  "    admin_server = FILE:" + (folder / "kadmin.log").string() + "\n"
                  "    default = FILE:" + (folder / "kdc.log").string() + "\n");
    // An empty ACL grants no one administration rights.
    writeTextFile(folder / "kadm5.acl", "");

    // The master password protects only this throw-away database.
    runTool(folder, {kDatabaseUtility, "-r", realm, "create", "-s", "-P", "qvtest-master"});
    for (const ProxyUser& user : _options.users) {
        kadmin(folder, realm, "addprinc -pw " + user.password + " " + user.name);
    }
    for (const std::string& service : _options.services) {
        // Services get random keys, all exported into one keytab the acceptor reads.
        kadmin(folder, realm, "addprinc -randkey " + service);
        kadmin(folder, realm, "ktadd -k " + (folder / "services.keytab").string() + " " + service);
    }

    // Others (the acceptor's helpers) may read the client configuration and
    // the keytab's owner its keys, nothing else.
    chmod((folder / "krb5.conf").c_str(), 0644);
    // Only when running as root, with an owner named and a keytab made; otherwise the keytab stays
    // with the current user.
    if (!_options.keytabOwner.empty() && !_options.services.empty() && geteuid() == 0) {
        // 0711 lets others reach files whose names they know without listing the folder.
        chmod(folder.c_str(), 0711);
        const passwd* owner = getpwnam(_options.keytabOwner.c_str());
        if (owner == nullptr || chown((folder / "services.keytab").c_str(), owner->pw_uid, owner->pw_gid) != 0) {
            throw std::runtime_error("cannot give the keytab to " + _options.keytabOwner);
        }
    }
    // -n keeps the KDC in the foreground, so the returned command stays the process _process runs.
    return {{kKdc, "-n", "-r", realm}, realmEnvironment(folder)};
}

}  // namespace qvtest
