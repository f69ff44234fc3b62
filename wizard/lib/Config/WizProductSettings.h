#pragma once
// The product's own settings that the wizard starts from: the default gateway and
// UDP server, and the product's web page with the host name that the DNS test
// resolves. The defaults name servers under the meeting service's domain and
// addresses of a documentation range, so that no default reaches a third party:
//   gateway      192.0.2.10, "gateway.morvane.net"
//   UDP server   192.0.2.20, "udp.morvane.net"
//   product page the socket library's product address
//                (JInetInterfaceSettings::kProductUrl); the public web host
//                name is its host part ("www.morvane.net").
//   support page the product page's "/support" ("https://www.morvane.net/tessarin/support"),
//                the customer-support contact page the wizard's pages link to
//   UDP ping     the socket library's default value ("JINET-UDP-01").
//   probe targets in private ranges are not probed.
//   test certificates the RPC tests' TLS does not trust the project's test CA.
// Text values of the same names under the wizard's key in the machine's registry
// ("GatewayIpv4Address", "GatewayHostDns", "UdpServerIpv4Address",
// "UdpServerHostDns", "PublicWebHostName") replace the defaults one by one.
// Tests replace the whole set for a scope.
//
// Safe to call from any thread.

#include <optional>

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Interface/UdpPingValue.h"

struct WizProductSettings
{
    // Dotted IPv4 text and DNS name of the TCP gateway.
    QvString gatewayIpv4Address;
    QvString gatewayHostDns;
    // Dotted IPv4 text and DNS name of the UDP server.
    QvString udpServerIpv4Address;
    QvString udpServerHostDns;
    // The product's web page, and the host name of the public web site.
    QvString productPageUrl;
    QvString publicWebHostName;
    // The customer-support contact page.
    QvString supportPageUrl;
    // The value that the UDP ping carries and the UDP server repeats.
    sockets::jinet::UdpPingValue udpPingValue = sockets::jinet::kDefaultUdpPingValue;
    // Whether probe targets that a gateway names in loopback, link-local or
    // private ranges are probed (off: a gateway cannot point the wizard at the
    // user's own network).
    bool allowPrivateProbeTargets = false;
    // Whether the RPC tests' TLS trusts certificates of the project's test CA
    // (off: only a product build's trust decides; tests switch it on).
    bool allowTestCerts = false;
};

// The documented defaults above.
WizProductSettings defaultProductSettings();

// The settings in force: the defaults with the machine's values, unless a test
// replaced them.
WizProductSettings getProductSettings();

// Puts the settings in force (nullopt: the defaults again) and answers the
// previous replacement.
std::optional<WizProductSettings> setProductSettingsForTesting(std::optional<WizProductSettings> settings);
