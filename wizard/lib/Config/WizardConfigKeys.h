/*
 * Names every member of a test configuration as a UTF-16 constant, grouped by nesting level: the
 * top level, the members inside "WizConfig", and the members inside "UserProxy". Each constant is
 * an inline constexpr array, so every file that includes this header shares one definition.
 */
#pragma once
// The member names of a test configuration. Names are case-sensitive.

#include "runtime/Shared/Code/QvTypes.h"

namespace WizardConfigKeys {

// Top level.
inline constexpr QvChar kWizConfig[] = u"WizConfig";
// Each constant is a null-terminated QvChar array. Its name is the text with a "k" prefix.
inline constexpr QvChar kTimeoutMs[] = u"TimeoutMs";
inline constexpr QvChar kTcpServer[] = u"TcpServer";
inline constexpr QvChar kTcpIpv4Address[] = u"TcpIpv4Address";
inline constexpr QvChar kTcpHostDns[] = u"TcpHostDns";
inline constexpr QvChar kPorts[] = u"Ports";
inline constexpr QvChar kUdpServer[] = u"UdpServer";
inline constexpr QvChar kUdpIpv4Address[] = u"UdpIpv4Address";
inline constexpr QvChar kUdpHostDns[] = u"UdpHostDns";
inline constexpr QvChar kUdpPorts[] = u"UdpPorts";
inline constexpr QvChar kEnableDnsTest[] = u"EnableDnsTest";
inline constexpr QvChar kEnableUdpTest[] = u"EnableUdpTest";
inline constexpr QvChar kEnableIpRangeTest[] = u"EnableIpRangeTest";

// Inside "WizConfig": the proxy-detection switches and the user proxy.
inline constexpr QvChar kEnableDPD[] = u"EnableDPD";
inline constexpr QvChar kEnableWpad[] = u"EnableWpad";
inline constexpr QvChar kEnablePac[] = u"EnablePac";
inline constexpr QvChar kEnableInternalPacParser[] = u"EnableInternalPacParser";
inline constexpr QvChar kEnableExternalPacParser[] = u"EnableExternalPacParser";
inline constexpr QvChar kEnableBrowserSearch[] = u"EnableBrowserSearch";
inline constexpr QvChar kEnableRegistrySearch[] = u"EnableRegistrySearch";
inline constexpr QvChar kEnableDirectConnect[] = u"EnableDirectConnect";
// Each name from "EnableDPD" through "UserProxy" matches, by name, one of the nine setters of
// IWizCdaSettingsSetter.
inline constexpr QvChar kUserProxy[] = u"UserProxy";

// Inside "UserProxy".
inline constexpr QvChar kType[] = u"Type";
inline constexpr QvChar kAddress[] = u"Address";
inline constexpr QvChar kIpv4[] = u"Ipv4";
inline constexpr QvChar kIpv6[] = u"Ipv6";
inline constexpr QvChar kPort[] = u"Port";

} // namespace WizardConfigKeys
