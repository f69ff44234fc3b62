#pragma once
// Real proxies from Debian's packages on loopback, for tests that connect
// through a proxy: squid (HTTP, with or without proxy authentication),
// tinyproxy (HTTP, no authentication) and dante (SOCKS). Each launcher
// writes a configuration of its own into a fresh temporary folder (never the
// system's, never its ports), listens on a free port of a chosen loopback
// address, and allows clients and targets on 127.0.0.0/8 only.
//
//   qvtest::SquidPeer squid({.authSchemes = {qvtest::SquidAuthScheme::eBasic},
//                            .users = {{"alice", "secret"}},
//                            .hosts = {{"gw.test", "127.0.0.5"}}});
//   squid.start();                   // returns once squid accepts
//   connect to squid.address():squid.port(), "CONNECT gw.test:8200 HTTP/1.1" ...
//   // the destructor stops squid and its helpers and removes the folder
//
// Contract of every launcher:
// - start() stops what runs, then starts the proxy and returns only once its
//   port accepts. It throws std::runtime_error carrying the proxy's own logs
//   when the proxy ends or does not accept within options.startTimeout; a
//   port taken in between is retried on another one.
// - stop() (also run by the destructor) ends the process it started and
//   everything in its process group, bounded (SIGKILL after a grace period),
//   and removes the folder. Nothing else is ever signalled.
// - Run as root (as CI does), squid runs as user "proxy" and tinyproxy as
//   "tinyproxy": the launchers give their folders to those users.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ProxyProcess.h"

namespace qvtest {

// What every launcher offers; each one writes its own configuration.
class ProxyPeer {
public:
    virtual ~ProxyPeer() = default;

    ProxyPeer(const ProxyPeer&) = delete;
    ProxyPeer& operator=(const ProxyPeer&) = delete;

    void start();
    void stop() { _process.stop(); }

    const std::string& address() const { return _address; }
    // The port of the running proxy.
    std::uint16_t port() const { return _process.port(); }
    bool running() const { return _process.running(); }
    // The process started, also the id of the process group that holds the
    // proxy and its helpers; -1 when stopped.
    pid_t pid() const { return _process.pid(); }
    // The temporary folder of the running proxy (configuration and logs).
    std::filesystem::path folder() const { return _process.folder(); }
    // The tails of its log files.
    std::string logs() const { return _process.logs(); }

protected:
    ProxyPeer(std::string name, std::string address, std::chrono::milliseconds startTimeout);

private:
    virtual ProxyLaunch configure(const std::filesystem::path& folder, std::uint16_t port) const = 0;

    std::string _address;
    std::chrono::milliseconds _startTimeout;
    ProxyProcess _process;
};

struct ProxyUser {
    std::string name;      // no ':' and no line break
    std::string password;  // no line break
};

// squid's authentication schemes; each adds one "Proxy-Authenticate" value
// to a 407, in the order given.
enum class SquidAuthScheme {
    eBasic,      // basic_ncsa_auth over a password file written with htpasswd (users)
    eDigest,     // digest_file_auth over a password file (users)
    eNtlm,       // ntlm_fake_auth: checks the shape of the exchange, accepts any user
    eNegotiate,  // negotiate_kerberos_auth with negotiateKeytab / negotiatePrincipal
};

struct SquidOptions {
    std::string address = "127.0.0.1";
    // Empty: no authentication. Otherwise a client must authenticate with one
    // of them; squid offers them in this order.
    std::vector<SquidAuthScheme> authSchemes;
    std::vector<ProxyUser> users;  // for Basic and Digest
    std::string realm = "qvtest";
    // Names squid resolves without DNS (its hosts file), as {name, address}:
    // {"gw.test", "127.0.0.5"}. squid asks no DNS server but 127.0.0.1.
    std::vector<std::pair<std::string, std::string>> hosts;
    // For eNegotiate: "-k <keytab>" and "-s <principal>" of the helper when set.
    std::filesystem::path negotiateKeytab;
    std::string negotiatePrincipal;
    // "NAME=value" for squid and its helpers (for example KRB5_CONFIG).
    std::vector<std::string> environment;
    std::chrono::milliseconds startTimeout = std::chrono::seconds(30);
};

// squid 5 (`squid -N -n <name> -f <config>`), memory cache off. Each peer
// has a service name of its own: squid names its shared memory segments
// after it, and two squids of one name that start together collide there.
// Stopping removes the segments a squid killed outright leaves behind.
class SquidPeer : public ProxyPeer {
public:
    explicit SquidPeer(SquidOptions options = {});

    // The access log once it holds the text, or as it is when the timeout ends.
    // squid logs a CONNECT when its tunnel closes, which may come a little after
    // the client has finished with it.
    std::string accessLogHolding(const std::string& text,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    ProxyLaunch configure(const std::filesystem::path& folder, std::uint16_t port) const override;

    SquidOptions _options;
    std::string _serviceName;
};

struct TinyproxyOptions {
    std::string address = "127.0.0.1";
    std::chrono::milliseconds startTimeout = std::chrono::seconds(30);
};

// tinyproxy 1.11 (`tinyproxy -d -c <config>`): CONNECT to any port.
class TinyproxyPeer : public ProxyPeer {
public:
    explicit TinyproxyPeer(TinyproxyOptions options = {});

private:
    ProxyLaunch configure(const std::filesystem::path& folder, std::uint16_t port) const override;

    TinyproxyOptions _options;
};

struct DanteOptions {
    std::string address = "127.0.0.1";  // an IPv4 loopback address
    std::chrono::milliseconds startTimeout = std::chrono::seconds(30);
};

// dante-server 1.4 (`danted -f <config> -N 1`): SOCKS 4 and 5 CONNECT without
// authentication, to targets on 127.0.0.0/8.
class DantePeer : public ProxyPeer {
public:
    explicit DantePeer(DanteOptions options = {});

private:
    ProxyLaunch configure(const std::filesystem::path& folder, std::uint16_t port) const override;

    DanteOptions _options;
};

}  // namespace qvtest
