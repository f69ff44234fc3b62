// qv_gateway_peer: the gateway peer (or its UDP responder) as a program, for
// tests that need the gateway in another process.
//
//   qv_gateway_peer [--address A] [--port P] [--reply MODE] [--reply-delay MS]
//                   [--tls-certificate PEM --tls-key PEM] [--connect-front STATUS]
//                   [--udp --ping-value HEX24 [--udp-reply MODE]] [--lifetime SECONDS]
//
// Prints the bound port as its first line, then serves until SIGTERM (or
// SIGINT) or the end of its lifetime, and exits 0. Bad arguments: a message on
// stderr and exit code 2.

#include <openssl/pem.h>
#include <signal.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/support/GatewayPeer.h"
#include "tests/support/UdpPingResponder.h"

namespace {

using qvtest::GatewayReply;
using qvtest::UdpPingReply;

// Names accepted by --reply.
const std::map<std::string, GatewayReply> kReplies = {
    {"accept", GatewayReply::eAccept},
    {"reject", GatewayReply::eReject},
    {"empty-response", GatewayReply::eEmptyResponse},
    {"two-tokens", GatewayReply::eTwoTokens},
    {"tabs-and-trailing-text", GatewayReply::eTabsAndTrailingText},
    {"split-writes", GatewayReply::eSplitWrites},
    {"close-after-reply-line", GatewayReply::eCloseAfterReplyLine},
    {"hang", GatewayReply::eHang},
};

// Names accepted by --udp-reply.
const std::map<std::string, UdpPingReply> kUdpReplies = {
    {"echo", UdpPingReply::eEcho},
    {"silent", UdpPingReply::eSilent},
    {"wrong-tail", UdpPingReply::eWrongTail},
    {"short-answer", UdpPingReply::eShortAnswer},
};

// The parsed command line. The gateway options also supply the address, port and lifetime used in
// UDP mode.
struct Settings {
    qvtest::GatewayPeerOptions gateway;
    bool udp = false;
    qvtest::UdpPingValue pingValue{};
    // Tells whether --ping-value was given; the value itself starts zeroed.
    bool pingValueGiven = false;
    UdpPingReply udpReply = UdpPingReply::eEcho;
    std::string certificateFile;
    std::string keyFile;
};

// An unknown name throws invalid_argument, which main turns into exit code 2.
template <typename T>
T lookUp(const std::map<std::string, T>& table, const std::string& name, const char* what)
{
    const auto found = table.find(name);
    if (found == table.end()) {
        throw std::invalid_argument(std::string("unknown ") + what + " \"" + name + "\"");
    }
    return found->second;
}

// Accepts only text that std::stol reads completely, within lowest..highest inclusive. "12x" stops
// after 2 of 3 characters and is rejected, and so is a number too large for long, since stol
// throws and used is reset to 0.
long number(const std::string& text, long lowest, long highest, const char* what)
{
    std::size_t used = 0;
    long value = 0;
    try {
        value = std::stol(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // Empty text needs its own check, because there used 0 equals size 0.
    if (used != text.size() || text.empty() || value < lowest || value > highest) {
        throw std::invalid_argument(std::string("bad ") + what + " \"" + text + "\"");
    }
    return value;
}

qvtest::UdpPingValue pingValueFromHex(const std::string& hex)
{
    qvtest::UdpPingValue value{};
    // The digits-only check rejects signs and a "0x" prefix, which stoul would otherwise accept.
    if (hex.size() != value.size() * 2 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        throw std::invalid_argument("the ping value is 24 hexadecimal digits, not \"" + hex + "\"");
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Each pair of digits becomes one byte: "a1" gives 161.
        value[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
    return value;
}

// Options are read in order, and a repeated option overwrites the earlier value. The cross-option
// checks run only after every argument is seen.
Settings parse(int argc, char** argv)
{
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--udp") {
            settings.udp = true;
            continue;
        }
        // An option given last without a value gets this message, even if the option itself is
        // unknown.
        if (i + 1 >= argc) {
            throw std::invalid_argument("missing value after " + option);
        }
        const std::string value = argv[++i];
        if (option == "--address") {
            settings.gateway.address = value;
        } else if (option == "--port") {
            // The range is checked before the cast, so the port cannot wrap; 0 is allowed.
            settings.gateway.port = static_cast<std::uint16_t>(number(value, 0, 65535, "port"));
        } else if (option == "--reply") {
            settings.gateway.reply = lookUp(kReplies, value, "reply mode");
        } else if (option == "--reply-delay") {
            settings.gateway.replyDelay = std::chrono::milliseconds(number(value, 0, 3'600'000, "reply delay"));
        } else if (option == "--connect-front") {
            settings.gateway.connectFront = static_cast<int>(number(value, 100, 999, "status"));
        } else if (option == "--tls-certificate") {
            settings.certificateFile = value;
        } else if (option == "--tls-key") {
            settings.keyFile = value;
        } else if (option == "--ping-value") {
            settings.pingValue = pingValueFromHex(value);
            settings.pingValueGiven = true;
        } else if (option == "--udp-reply") {
            settings.udpReply = lookUp(kUdpReplies, value, "UDP reply mode");
        } else if (option == "--lifetime") {
            settings.gateway.lifetime = std::chrono::seconds(number(value, 1, 86'400, "lifetime"));
        } else {
            throw std::invalid_argument("unknown option " + option);
        }
    }
    // TLS needs both files or neither.
    if (settings.certificateFile.empty() != settings.keyFile.empty()) {
        throw std::invalid_argument("--tls-certificate and --tls-key go together");
    }
    // UDP mode has no usable default ping value.
    if (settings.udp && !settings.pingValueGiven) {
        throw std::invalid_argument("--udp needs --ping-value");
    }
    return settings;
}

std::string fileText(const std::string& file)
{
    // A file that cannot be opened leaves failbit set without eof, which throws below. An existing
    // empty file gives empty text.
    std::ifstream stream(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (!stream.good() && !stream.eof()) {
        throw std::invalid_argument("cannot read " + file);
    }
    return text;
}

qvtest::GatewayTls tlsFromFiles(const std::string& certificateFile, const std::string& keyFile)
{
    const std::string certificateText = fileText(certificateFile);
    // The certificate is parsed as PEM from a memory copy of the file text. The key file is read
    // separately and handed to TestKey::fromPem.
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(certificateText.data(), static_cast<int>(certificateText.size())), &BIO_free);
    X509* certificate = bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (certificate == nullptr) {
        throw std::invalid_argument("no certificate in " + certificateFile);
    }
    return qvtest::GatewayTls{qvtest::TestCertificate(certificate, qvtest::TestKey::fromPem(fileText(keyFile))), {}};
}

}  // namespace

int main(int argc, char** argv)
{
    // Block the stop signals before any thread starts, so that only the wait
    // below takes them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    Settings settings;
    // Failures in parsing and in loading the TLS files end with exit code 2; failures starting or
    // running the server end with 1.
    try {
        settings = parse(argc, argv);
        if (!settings.certificateFile.empty()) {
            settings.gateway.tls = tlsFromFiles(settings.certificateFile, settings.keyFile);
        }
    } catch (const std::exception& error) {
        std::cerr << "qv_gateway_peer: " << error.what() << "\n";
        return 2;
    }

    try {
        std::unique_ptr<qvtest::GatewayPeer> gateway;
        std::unique_ptr<qvtest::UdpPingResponder> responder;
        // UDP mode serves only the responder, with the gateway's address, port and lifetime.
        if (settings.udp) {
            responder = std::make_unique<qvtest::UdpPingResponder>(
                settings.pingValue, qvtest::UdpPingResponderOptions{settings.gateway.address, settings.gateway.port,
                                                                    settings.udpReply, settings.gateway.lifetime});
            // std::endl flushes, so a parent reading stdout sees the port at once.
            std::cout << responder->port() << std::endl;
        } else {
            gateway = std::make_unique<qvtest::GatewayPeer>(settings.gateway);
            std::cout << gateway->port() << std::endl;
        }
        const auto deadline = std::chrono::steady_clock::now() + settings.gateway.lifetime;
        for (;;) {
            // Rounded up to whole seconds for the timespec: 2.4 s left waits 3 s, and the next
            // pass sees the deadline passed.
            const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            const timespec wait{static_cast<time_t>(left.count()), 0};
            // When another signal interrupts the wait (EINTR), the loop recomputes the time left
            // and waits again.
            if (sigtimedwait(&stopSignals, nullptr, &wait) >= 0 || errno != EINTR) {
                break;  // a stop signal, or the lifetime is over (EAGAIN)
            }
        }
    } catch (const std::exception& error) {
        // The server or responder is destroyed when the try block ends, before main returns 0.
        std::cerr << "qv_gateway_peer: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
