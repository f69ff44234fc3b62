/*
 * Connects a TCP socket to a socket assembly's chosen IP and first port. It then wraps the file
 * descriptor in a socket device, a buffered device with shared device statistics, a device stack
 * and an opened io stack. When a TLS builder was given and the assembly is secure, a TLS handler
 * is added last. Each successful connection increments `assembled`, which also becomes the id of
 * the descriptor and of its statistics provider. `out` is reset first and is set only when every
 * step returned 2000.
 */
#include "tests/support/comm/LoopbackIoFactory.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "comm/io/device/BufferedDevice.h"
#include "comm/io/device/DeviceStats.h"
#include "comm/io/socket/ISocketAssembly.h"
#include "comm/io/stack/IoStack.h"
#include "tests/support/comm/SocketPairDevice.h"

namespace qvtest {

namespace {

// Read size and buffer limit passed to each BufferedDevice; the limit is sixteen times the read
// size.
constexpr uint32 kReadSize = 4096;
constexpr uint32 kBufferLimit = 64 * 1024;

// A connected TCP socket, or -1.
int connectTo(const std::string& ip, int32 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton returns 1 only for valid dotted IPv4 text, so host names or IPv6 text fail here
    // before any socket is made.
    if (inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // On a failed connect the socket is closed before returning, so callers see only -1 and hold
    // no descriptor.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::string utf8Of(const QvString& text)
{
    std::string out;
    // Keeps only the low byte of each character, which is enough for ASCII IPv4 text.
    for (uint32 index = 0; index < text.getLength(); ++index) out.push_back(static_cast<char>(text.getText()[index]));
    return out;
}

} // namespace

int32 LoopbackIoFactory::assemble(const std::shared_ptr<comm::io::IIoAssembly>& assembly,
                                  std::shared_ptr<comm::io::stack::IoStack>& out)
{
    out.reset();
    const auto sockets = std::dynamic_pointer_cast<comm::io::socket::ISocketAssembly>(assembly);
    if (!sockets) return 2005;
    const comm::config::ServerAddresses& addresses = sockets->serverAddresses();
    // indexToUse maps hostIndex to the entry of `ips` to try; the check below rejects an index
    // past the list and an empty port list.
    const auto host = static_cast<std::size_t>(addresses.indexToUse(addresses.hostIndex));
    if (host >= addresses.ips.size() || addresses.ports.empty()) return 2005;
    const int fd = connectTo(utf8Of(addresses.ips[host]), addresses.ports.front());
    // 12000 covers a bad IP string as well as a failed socket or connect.
    if (fd < 0) return 12000;
    ++assembled;
    // One statistics node is made on first use and shared by every device this factory builds;
    // each device's provider is tagged with its own `assembled` id.
    if (!_stats) {
        _stats = std::make_shared<comm::stats::StatsNode<comm::io::device::DeviceStats>>(
            QvString(u"device"), std::make_shared<comm::io::device::DeviceStats>());
    }
    auto inner = std::make_shared<SocketPairDevice>(std::make_shared<FdDescriptor>(assembled, fd));
    auto device = std::make_shared<comm::io::device::BufferedDevice>(
        inner, std::make_shared<comm::io::stats::DeviceStatsProvider>(assembled, _stats), kReadSize, kBufferLimit);
    std::shared_ptr<comm::io::stack::DeviceStack> deviceStack;
    int32 code = comm::stack::createStack(deviceStack, device);
    std::shared_ptr<comm::io::stack::IoStack> ioStack;
    // Each step runs only while the previous one returned 2000, so the first failure code is the
    // one returned below.
    if (code == 2000) code = comm::io::stack::IoStack::create(deviceStack, ioStack);
    if (code == 2000) code = ioStack->open();
    if (code == 2000 && _tls && sockets->isSecure()) {
        // The certificate name is the configured name at the host index, falling back to the
        // address entry when `names` is shorter.
        const QvString& name = host < addresses.names.size() ? addresses.names[host] : addresses.addresses[host];
        std::shared_ptr<comm::io::handler::IProtocolHandler> handler;
        code = _tls->createHandler(name, name, handler);
        if (code == 2000) code = ioStack->addComponent(handler);
    }
    // On any failure the partly built stack is dropped here, and `out` stays empty from the reset
    // at the top.
    if (code != 2000) return code;
    out = std::move(ioStack);
    return 2000;
}

} // namespace qvtest
