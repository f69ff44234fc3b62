#pragma once
// A Kerberos realm of its own for tests that authenticate with Negotiate:
// Debian's MIT KDC (krb5-kdc, krb5-admin-server) with a database made by
// kdb5_util and kadmin.local in a fresh temporary folder, serving on
// 127.0.0.1 and a free port, and a client configuration that asks no DNS
// (dns_canonicalize_hostname and rdns off):
//
//   qvtest::KerberosRealm realm({.services = {"HTTP/proxy.qv.test"},
//                                .users = {{"alice", "secret"}}});
//   realm.start();                       // returns once the KDC accepts
//   ScopedEnvironmentVariable config("KRB5_CONFIG", realm.clientConfig().string());
//   ScopedEnvironmentVariable cache("KRB5CCNAME", realm.credentialsCache());
//   realm.obtainTicket("alice");         // a ticket-granting ticket in that cache
//   // realm.keytab() holds the services' keys, for the acceptor
//
// The KDC is a ProxyProcess: it runs under coreutils' timeout, in a process
// group of its own, and is stopped (bounded) with its folder by stop() or the
// destructor.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/ProxyPeers.h"
#include "tests/support/ProxyProcess.h"

namespace qvtest {

struct KerberosRealmOptions {
    std::string realm = "QV.TEST";
    // Service principals ("HTTP/proxy.qv.test") with random keys, all in keytab().
    std::vector<std::string> services;
    // User principals with their passwords (no white space: kadmin.local's
    // query splits at it).
    std::vector<ProxyUser> users;
    // When run as root: the user that gets keytab() (squid's helpers read it
    // as "proxy"); the folder is then passable, not readable, by others.
    std::string keytabOwner;
    std::chrono::milliseconds startTimeout = std::chrono::seconds(30);
};

// The realm most tests want: the proxy's service "HTTP/proxy.qv.test" and the user
// alice with the password "Secret-1".
KerberosRealmOptions proxyRealmOptions();

class KerberosRealm {
public:
    explicit KerberosRealm(KerberosRealmOptions options = {});
    ~KerberosRealm() = default;
    KerberosRealm(const KerberosRealm&) = delete;
    KerberosRealm& operator=(const KerberosRealm&) = delete;

    // Whether the programs of the KDC and the client are installed; tests
    // skip with a message naming the packages when they are not.
    static bool available();

    // Makes the realm and starts the KDC; returns once it accepts on TCP.
    // Throws std::runtime_error with the tools' and the KDC's logs on failure.
    void start();
    // start() for a test that skips without a realm: empty once started, else why
    // not (the programs missing, or the failure).
    std::string startOrExplain();
    void stop() { _process.stop(); }

    const std::string& realm() const { return _options.realm; }
    std::uint16_t port() const { return _process.port(); }
    // The client configuration, for KRB5_CONFIG.
    std::filesystem::path clientConfig() const;
    // The keys of options.services.
    std::filesystem::path keytab() const;
    // "FILE:<folder>/ccache", for KRB5CCNAME.
    std::string credentialsCache() const;
    // KRB5_CONFIG and KRB5CCNAME entries for a child process.
    std::vector<std::string> clientEnvironment() const;

    // Puts a ticket-granting ticket of that user (one of options.users) into
    // credentialsCache(). Throws std::runtime_error when kinit fails.
    void obtainTicket(const std::string& user);

    // The tails of the KDC's and the tools' logs.
    std::string logs() const { return _process.logs(); }

private:
    ProxyLaunch configure(const std::filesystem::path& folder, std::uint16_t port) const;

    KerberosRealmOptions _options;
    ProxyProcess _process{"krb5kdc"};
};

}  // namespace qvtest
