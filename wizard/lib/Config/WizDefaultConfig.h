#pragma once
// The product's default test configuration, written into the configuration of
// each standard or advanced detection run before the pages edit it.

class QvContainer;

// Writes, in this order: "WizConfig" with the eight proxy-detection switches on
// (DPD, WPAD, PAC, internal PAC parser, external PAC parser, browser search,
// registry search, direct connect) and no "UserProxy"; "TimeoutMs" 300000;
// "TcpServer" "ZUR"; the gateway's "TcpIpv4Address" and "TcpHostDns" from the
// product settings; "Ports" 80, 443, 8200; "UdpServer" "ZID"; the UDP server's
// "UdpIpv4Address" and "UdpHostDns"; "UdpPorts" 8200; and "EnableDnsTest",
// "EnableUdpTest", "EnableIpRangeTest" on. Members of these names are replaced;
// other members stay.
void writeDefaultConfig(QvContainer& container);
