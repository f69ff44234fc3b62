#pragma once
// Stateless helpers around addresses and host names: tell and parse numeric IPv4
// and IPv6 texts, look names up with the system resolver, write addresses as text,
// and build NAT64 addresses. Narrow forms take 8-bit texts in the ANSI code page
// (UTF-8 here); wide forms convert to it first and answer a failed conversion with
// the caller's location appended. Only empty texts (level 2 "empty host name") and
// the start of a real lookup (level 1) are logged. Safe on any thread.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JScheduler/JIpAddresses.h"

namespace sockets::jscheduler {

class JDnsUtil
{
public:
    JDnsUtil() = delete;

    // Empties both lists, then fills them from the host: a numeric IPv4 or IPv6
    // text gives that one address without a lookup; a name is looked up (logged
    // "DNS lookup for "<host>"") and its addresses are kept in the resolver's order,
    // duplicates included. eNoError; eBadParameter (2005) for an empty host; a failed
    // lookup with the context "DNS resolution for "<host>" failed": eNoMemory (2004),
    // eBadParameter (2005), eNotFound (2008, unknown name or service), eBusy (2012,
    // try again later) or eUnexpected (2020, anything else); QvNetworkError::eUnknownHost
    // (4001) when the name has neither IPv4 nor IPv6 addresses.
    static QvResult ipFromString(const char* host, Ipv4List& ipv4, Ipv6List& ipv6);
    static QvResult ipFromString(const QvString& host, Ipv4List& ipv4, Ipv6List& ipv6);
    // The first IPv4 address of the host (0 when the lookup failed or found none).
    static QvResult ipFromString(const QvString& host, Ipv4Address& firstIpv4);

    // eNoError and the address of a numeric text; eBadParameter (2005) "Empty name to
    // parse" for an empty text; eBadFormat (2017) "Not an IPv4 address" / "Not an IPv6
    // address" for any other text. Never looks a name up.
    static QvResult parseIpv4Address(const char* text, Ipv4Address& address);
    static QvResult parseIpv4Address(const QvString& text, Ipv4Address& address);
    static QvResult parseIpv6Address(const char* text, Ipv6Address& address);
    static QvResult parseIpv6Address(const QvString& text, Ipv6Address& address);

    // QvStatus::eYes or eNo for a numeric address text of the family (either family
    // for isIpAddress); eBadFormat (2017) "Empty name to check" for an empty text.
    static QvResult isIpAddress(const QvString& text);
    static QvResult isIpv4Address(const QvString& text);
    static QvResult isIpv6Address(const QvString& text);

    // 64:ff9b::a.b.c.d, the address of the well-known NAT64 prefix for an IPv4 address.
    static Ipv6Address makeNat64Address(Ipv4Address address);

    // "10.0.0.1"; compressed IPv6 text ("::1", "64:ff9b::c000:221").
    static QvString ipv4ToString(Ipv4Address address);
    static QvString ipv6ToString(const Ipv6Address& address);
};

} // namespace sockets::jscheduler
