#pragma once
// The row text of a connection method in the methods list:
//   1 "Direct to port %hu", 2 "HTTP proxy %s", 4 "SOCKS proxy %s",
//   8 "Transparent proxy", 32 "Direct SSL to port %hu"
// with the proxy as "<host>:<port>" (host name, else dotted IPv4, else IPv6
// text, else "<none>"), then ", DNS" when reached by DNS name and ", IPv6" or
// ", IPv4". Other methods, and specs whose getters fail, are not listed.

#include <optional>
#include <string>

class WizConnectionSpecView;

std::optional<std::u16string> connectionMethodText(const WizConnectionSpecView& spec);
