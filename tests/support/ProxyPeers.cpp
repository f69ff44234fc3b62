/*
 * Writes the configuration files and command line for squid, tinyproxy and dante. ProxyPeer::start
 * hands ProxyProcess a callback to the virtual configure, which ProxyProcess calls with a fresh
 * folder and a free port on each attempt. Each override writes its configuration there (squid also
 * its hosts and password files) and returns the ProxyLaunch to run. Squid's launch also carries an
 * afterStop that deletes its shared memory segments by service name.
 */
#include "tests/support/ProxyPeers.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>
#include <sstream>
#include <stdexcept>

namespace qvtest {

namespace {

constexpr const char* kSquidProgram = "/usr/sbin/squid";
constexpr const char* kSquidHelpers = "/usr/lib/squid/";
constexpr const char* kHtpasswdProgram = "/usr/bin/htpasswd";
constexpr const char* kTinyproxyProgram = "/usr/bin/tinyproxy";
constexpr const char* kDanteProgram = "/usr/sbin/danted";
constexpr std::chrono::seconds kHtpasswdTimeout{15};
constexpr const char* kSharedMemoryFolder = "/dev/shm";

bool runningAsRoot()
{
    return geteuid() == 0;
}

void checkUser(const ProxyUser& user)
{
    // In both password formats ':' separates the name from the password and a line break ends the
    // entry, so either one would corrupt the file; each user is checked just before being written.
    if (user.name.find_first_of(":\r\n") != std::string::npos || user.password.find_first_of("\r\n") != std::string::npos) {
        throw std::invalid_argument("a proxy user name holds ':' or a line break, or its password a line break");
    }
}

// Basic: an htpasswd file (MD5 hashes, which basic_ncsa_auth reads).
void writeHtpasswdFile(const std::filesystem::path& folder, const std::filesystem::path& file,
                       const std::vector<ProxyUser>& users)
{
    // Creates the file empty first, because htpasswd is run without -c and only adds to a file
    // that exists; this also drops users left from an earlier start.
    writeTextFile(file, "");
    for (const ProxyUser& user : users) {
        checkUser(user);
        ChildProcess htpasswd({kHtpasswdProgram, "-b", "-m", file.string(), user.name, user.password},
                              {.output = folder / "htpasswd.log", .environment = {}});
        // Each of these counts as a failure: no exit within 15 seconds, no recorded status, an end
        // by signal, or a non-zero exit code.
        if (!htpasswd.waitForExit(kHtpasswdTimeout) || !htpasswd.exitStatus() || !WIFEXITED(*htpasswd.exitStatus()) ||
            WEXITSTATUS(*htpasswd.exitStatus()) != 0) {
            throw std::runtime_error("htpasswd failed for user \"" + user.name + "\"");
        }
    }
}

// Digest: "user:password" lines, as digest_file_auth reads them without -c.
void writeDigestFile(const std::filesystem::path& file, const std::vector<ProxyUser>& users)
{
    std::string text;
    for (const ProxyUser& user : users) {
        checkUser(user);
        text += user.name + ":" + user.password + "\n";
    }
    writeTextFile(file, text);
}

// Letters and digits only, as squid asks; unique among the squids of every
// test process running at once.
std::string uniqueSquidServiceName()
{
    static std::atomic<unsigned> instances{0};
    // The process id keeps concurrent test processes apart, and the counter keeps peers within one
    // process apart: pid 4242 gives "qvsquid4242n1", then "qvsquid4242n2".
    return "qvsquid" + std::to_string(getpid()) + "n" + std::to_string(++instances);
}

// squid's segments are "/dev/shm/<service name>-<segment>.shm".
void removeSharedMemorySegments(const std::string& serviceName)
{
    // The '-' ends the prefix, so service "qvsquid4242n1" does not match the segments of
    // "qvsquid4242n12".
    const std::string prefix = serviceName + "-";
    std::error_code error;
    // Errors are swallowed: a missing folder or a failed listing just ends the cleanup, and a
    // segment that cannot be removed is skipped, because this runs while stopping.
    for (std::filesystem::directory_iterator item(kSharedMemoryFolder, error), end; !error && item != end;
         item.increment(error)) {
        if (item->path().filename().string().starts_with(prefix)) {
            std::error_code ignored;
            std::filesystem::remove(item->path(), ignored);
        }
    }
}

std::string hostPort(const std::string& address, std::uint16_t port)
{
    const bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

}  // namespace

ProxyPeer::ProxyPeer(std::string name, std::string address, std::chrono::milliseconds startTimeout)
    : _address(std::move(address)), _startTimeout(startTimeout), _process(std::move(name))
{
}

void ProxyPeer::start()
{
    // The callback captures this, so each start attempt runs the derived class's configure with
    // the folder and port ProxyProcess has just prepared.
    _process.start(_address, _startTimeout,
                   [this](const std::filesystem::path& folder, std::uint16_t port) { return configure(folder, port); });
}

// The base reads options.address and options.startTimeout before options is moved into _options,
// because the base class is initialised first.
SquidPeer::SquidPeer(SquidOptions options)
    : ProxyPeer("squid", options.address, options.startTimeout),
      _options(std::move(options)),
      _serviceName(uniqueSquidServiceName())
{
}

std::string SquidPeer::accessLogHolding(const std::string& text, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        std::ifstream in(folder() / "access.log");
        std::string logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Returns the whole log either way, so the caller must search it again to tell a match
        // from a timeout. A log that does not exist yet reads as an empty string.
        if (logged.find(text) != std::string::npos || std::chrono::steady_clock::now() >= deadline) return logged;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

ProxyLaunch SquidPeer::configure(const std::filesystem::path& folder, std::uint16_t port) const
{
    // The trailing slash lets file names be appended straight to in.
    const std::string in = folder.string() + "/";
    std::ostringstream config;
    config << "http_port " << hostPort(address(), port) << "\n"
           << "pid_filename " << in << "squid.pid\n"
           << "cache_log " << in << "cache.log\n"
           << "access_log stdio:" << in << "access.log\n"
           << "cache_store_log none\n"
           << "netdb_filename none\n"
           << "coredump_dir " << in << "\n"
           << "cache deny all\n"
           << "dns_nameservers 127.0.0.1\n"
           << "hosts_file " << in << "hosts\n"
           << "shutdown_lifetime 0 seconds\n"
           << "visible_hostname squid.test\n"
           << "pinger_enable off\n"
           << "max_filedescriptors 1024\n";
    // squid started as root switches to this user, the same one giveToUser hands the folder to
    // below.
    if (runningAsRoot()) {
        config << "cache_effective_user proxy\n";
    }

    std::string hosts = "127.0.0.1 localhost\n::1 localhost\n";
    for (const auto& [name, address] : _options.hosts) {
        hosts += address + " " + name + "\n";
    }
    writeTextFile(folder / "hosts", hosts);

    // Appends each scheme's auth_param lines in list order, which is the order squid offers them.
    for (const SquidAuthScheme scheme : _options.authSchemes) {
        switch (scheme) {
        case SquidAuthScheme::eBasic:
            writeHtpasswdFile(folder, folder / "basic.passwd", _options.users);
            config << "auth_param basic program " << kSquidHelpers << "basic_ncsa_auth " << in << "basic.passwd\n"
                   << "auth_param basic realm " << _options.realm << "\n"
                   << "auth_param basic children 2\n";
            break;
        case SquidAuthScheme::eDigest:
            writeDigestFile(folder / "digest.passwd", _options.users);
            config << "auth_param digest program " << kSquidHelpers << "digest_file_auth " << in << "digest.passwd\n"
                   << "auth_param digest realm " << _options.realm << "\n"
                   << "auth_param digest children 2\n";
            break;
        case SquidAuthScheme::eNtlm:
            config << "auth_param ntlm program " << kSquidHelpers << "ntlm_fake_auth\n"
                   << "auth_param ntlm children 2\n";
            break;
        case SquidAuthScheme::eNegotiate:
            // No newline yet: the optional -k and -s flags belong on the same program line, and
            // the "children" statement below ends it.
            config << "auth_param negotiate program " << kSquidHelpers << "negotiate_kerberos_auth";
            if (!_options.negotiateKeytab.empty()) {
                config << " -k " << _options.negotiateKeytab.string();
            }
            if (!_options.negotiatePrincipal.empty()) {
                config << " -s " << _options.negotiatePrincipal;
            }
            config << "\nauth_param negotiate children 2\n";
            break;
        }
    }

    config << "acl loopback src 127.0.0.0/8 ::1\n";
    // With no scheme, loopback clients pass without credentials. Otherwise they must also satisfy
    // proxy_auth. Every other request falls through to "deny all".
    if (_options.authSchemes.empty()) {
        config << "http_access allow loopback\n";
    } else {
        config << "acl authenticated proxy_auth REQUIRED\n"
               << "http_access allow loopback authenticated\n";
    }
    config << "http_access deny all\n";
    writeTextFile(folder / "squid.conf", config.str());
    // Runs after every file is written, so the recursive ownership change covers all of them; it
    // does nothing unless the process is root.
    giveToUser(folder, "proxy");
    // -N keeps squid in the foreground as the started child, and -n sets the service name its
    // segments are named after. The cleanup captures a copy of the name, so it does not depend on
    // this peer.
    return {{kSquidProgram, "-N", "-n", _serviceName, "-f", in + "squid.conf"},
            _options.environment,
            [serviceName = _serviceName] { removeSharedMemorySegments(serviceName); }};
}

TinyproxyPeer::TinyproxyPeer(TinyproxyOptions options)
    : ProxyPeer("tinyproxy", options.address, options.startTimeout), _options(std::move(options))
{
}

ProxyLaunch TinyproxyPeer::configure(const std::filesystem::path& folder, std::uint16_t port) const
{
    std::ostringstream config;
    // When started as root, tinyproxy switches to this user and group, matching the giveToUser
    // call below.
    if (runningAsRoot()) {
        config << "User tinyproxy\nGroup tinyproxy\n";
    }
    // No ConnectPort line: CONNECT to every port.
    config << "Port " << port << "\n"
           << "Listen " << address() << "\n"
           << "Timeout 60\n"
           << "Allow 127.0.0.0/8\n"
           << "Allow ::1\n"
           << "LogFile \"" << (folder / "tinyproxy.log").string() << "\"\n"
           << "PidFile \"" << (folder / "tinyproxy.pid").string() << "\"\n"
           << "LogLevel Info\n"
           << "MaxClients 32\n";
    writeTextFile(folder / "tinyproxy.conf", config.str());
    giveToUser(folder, "tinyproxy");
    // -d keeps tinyproxy in the foreground. It gets no extra environment and no afterStop.
    return {{kTinyproxyProgram, "-d", "-c", (folder / "tinyproxy.conf").string()}, {}};
}

DantePeer::DantePeer(DanteOptions options)
    : ProxyPeer("danted", options.address, options.startTimeout), _options(std::move(options))
{
}

ProxyLaunch DantePeer::configure(const std::filesystem::path& folder, std::uint16_t port) const
{
    // One rule per line: dante refuses a block written on one line.
    std::ostringstream config;
    // Outgoing connections leave from the same loopback address. Unlike the other two, this folder
    // is not handed to another user.
    config << "logoutput: " << (folder / "danted.log").string() << "\n"
           << "internal: " << address() << " port = " << port << "\n"
           << "external: " << address() << "\n"
           << "socksmethod: none\n"
           << "clientmethod: none\n"
           << "client pass {\n"
           << "  from: 127.0.0.0/8 to: 0.0.0.0/0\n"
           << "  log: error\n"
           << "}\n"
           << "socks pass {\n"
           << "  from: 127.0.0.0/8 to: 127.0.0.0/8\n"
           << "  command: connect\n"
           << "  log: error\n"
           << "}\n";
    writeTextFile(folder / "danted.conf", config.str());
    // -f and -p keep the configuration and the pid file inside the temporary folder.
    return {{kDanteProgram, "-f", (folder / "danted.conf").string(), "-p", (folder / "danted.pid").string(), "-N", "1"},
            {}};
}

}  // namespace qvtest
