#pragma once
// The proxy auto-configuration URL that a DHCP server handed out in option 252,
// as the DHCP client records it in its lease file ("dhclient.leases" format):
//   lease { ... option wpad "http://wpad.corp.test/wpad.dat"; ... }
// under the name the client was told ("wpad", "wpad-url" or "proxy-auto-config")
// or, for an option it has no name for, "unknown-252", either as a quoted text
// (with \" \\ and \ooo escapes) or as colon-separated hexadecimal bytes. The
// value of the last lease that holds one wins (the client appends newer leases);
// a trailing NUL that some servers send is dropped.

#include <string>
#include <string_view>

namespace platform::net {

// The URL, or empty when no lease records option 252.
std::string parseDhcpLeaseWpadUrl(std::string_view leaseText);

}  // namespace platform::net
