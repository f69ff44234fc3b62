/*
 * Builds the resolver's address functions on the platform's getaddrinfo wrapper. A numeric text is
 * recognised by a lookup restricted to numeric hosts in one family. A full lookup runs only when
 * the text is neither IPv4 nor IPv6. Wide-text entry points convert to narrow text and forward to
 * the narrow forms, and the result codes are mapped onto QvError values.
 */
#include "sockets/JScheduler/JDnsUtil.h"

#include <cstring>
#include <vector>

#include "platform/net/AddressInfo.h"
#include "platform/net/AddressText.h"
#include "platform/net/WinSockErrors.h"
#include "platform/net/WinSockTypes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Strings/QvAsciiString.h"

namespace sockets::jscheduler {
namespace {

// Function names used as the source in log messages.
constexpr const QvChar* kIpFromStringFunction = u"sockets::jscheduler::JDnsUtil::ipFromString()";
constexpr const QvChar* kParseIpv4Function = u"sockets::jscheduler::JDnsUtil::parseIpv4Address()";
constexpr const QvChar* kParseIpv6Function = u"sockets::jscheduler::JDnsUtil::parseIpv6Address()";
constexpr const QvChar* kIsIpAddressHelperFunction =
    u"sockets::jscheduler::(anonymous namespace)::isIpAddressHelper()";

// Address texts are at most 45 characters; the buffer keeps room to spare.
constexpr std::size_t kAddressTextChars = 48;

// The address length a resolver entry of the family must report; entries with any other length are
// skipped or treated as unexpected.
constexpr int kIpv4AddressLength = 16;
constexpr int kIpv6AddressLength = 28;

// A null pointer counts as empty, so the narrow entry points accept null.
bool isEmptyText(const char* text) { return text == nullptr || *text == '\0'; }

void logEmptyHostName(const QvChar* function)
{
    QvDebug::logMessage(2, function, nullptr, u"empty host name");
}

// The numeric form only: AI_NUMERICHOST never reaches a name server.
int numericLookup(const char* text, int family, std::vector<platform::net::AddrInfoEntry>& entries)
{
    platform::net::AddrInfoHints hints;
    // With a numeric-host lookup, a text like "example.org" fails instead of being resolved, which
    // is what makes this a parse rather than a lookup.
    hints.flags = platform::net::kAiNumericHost;
    hints.family = family;
    return platform::net::getAddrInfo(text, nullptr, &hints, entries);
}

// The code a failed lookup answers, from the WinSock code of getaddrinfo().
int32 lookupFailureCode(int winSockCode)
{
    // Maps getaddrinfo's WinSock codes to QvError; for example kWsaHostNotFound becomes eNotFound,
    // and any code not listed becomes eUnexpected.
    switch (winSockCode)
    {
    case platform::net::kWsaNotEnoughMemory: return QvError::eNoMemory;
    case platform::net::kWsaEInval:
    case platform::net::kWsaESocktNoSupport:
    case platform::net::kWsaEAfNoSupport: return QvError::eBadParameter;
    case platform::net::kWsaTypeNotFound:
    case platform::net::kWsaHostNotFound: return QvError::eNotFound;
    case platform::net::kWsaTryAgain: return QvError::eBusy;
    default: return QvError::eUnexpected;
    }
}

// What tells the numeric texts of one family apart.
struct NumericForm
{
    // Address family passed to the numeric lookup.
    int family;
    // Length the first entry must report to be accepted.
    int addressLength;
    // Logged as the source when the text is empty.
    const QvChar* function;
    // Message of the eBadFormat error for text that is not of this family.
    const QvChar* otherText;
};

constexpr NumericForm kIpv4Form{platform::net::kAfInet, kIpv4AddressLength, kParseIpv4Function,
                                u"Not an IPv4 address"};
constexpr NumericForm kIpv6Form{platform::net::kAfInet6, kIpv6AddressLength, kParseIpv6Function,
                                u"Not an IPv6 address"};

// Writes the first entry's full socket address. A succeeding lookup whose first entry has the
// wrong family or length is answered eUnexpected instead of being accepted.
QvResult parseNumericAddress(const char* text, const NumericForm& form, platform::net::SocketAddress& address)
{
    if (isEmptyText(text))
    {
        logEmptyHostName(form.function);
        return QvResult::makeError(QvError::eBadParameter, u"Empty name to parse", QV_LOCATION);
    }
    std::vector<platform::net::AddrInfoEntry> entries;
    if (numericLookup(text, form.family, entries) != 0)
        return QvResult::makeError(QvError::eBadFormat, form.otherText, QV_LOCATION);
    if (entries.empty() || entries.front().family != form.family ||
        entries.front().addressLength != form.addressLength)
        return QvResult::makeError(QvError::eUnexpected, u"Unexpected getaddrinfo() behavior", QV_LOCATION);
    address = entries.front().address;
    return QvResult(QvError::eNoError);
}

// The address part of a numeric text; the out value is written only on success.
template <typename Address>
QvResult parseNumericAddress(const char* text, const NumericForm& form,
                             Address (platform::net::SocketAddress::*part)() const, Address& address)
{
    platform::net::SocketAddress parsed;
    const QvResult result = parseNumericAddress(text, form, parsed);
    // The out value is written only on success, through the member function that extracts the
    // family's address from the socket address.
    if (result.succeeded()) address = (parsed.*part)();
    return result;
}

QvResult toAnsi(const QvString& text, QvAsciiString& narrow)
{
    // The wide text is converted to 8-bit form; a failed conversion is passed up with this
    // location appended.
    const QvResult converted = narrow.assignWide(text.getText());
    if (converted.failed()) return QvResult::errorReturned(converted, QV_LOCATION);
    return QvResult(QvError::eNoError);
}

// The narrow form of a call with the text in the ANSI code page.
template <typename... Out>
QvResult withAnsiText(const QvString& text, QvResult (*narrowForm)(const char*, Out&...), Out&... out)
{
    QvAsciiString narrow;
    const QvResult converted = toAnsi(text, narrow);
    if (converted.failed()) return QvResult::errorReturned(converted, QV_LOCATION);
    // The narrow overload is chosen by the parameter types deduced from the out arguments, so one
    // template serves ipFromString and both parse functions.
    return narrowForm(narrow.getText(), out...);
}

// eYes or eNo for a numeric text of the family; the empty text is a failure.
QvResult isIpAddressHelper(const QvString& text, int family)
{
    QvAsciiString narrow;
    const QvResult converted = toAnsi(text, narrow);
    if (converted.failed()) return QvResult::errorReturned(converted, QV_LOCATION);
    if (isEmptyText(narrow.getText()))
    {
        logEmptyHostName(kIsIpAddressHelperFunction);
        return QvResult::makeError(QvError::eBadFormat, u"Empty name to check", QV_LOCATION);
    }
    std::vector<platform::net::AddrInfoEntry> entries;
    // Any non-zero lookup code counts as eNo, not only a malformed text.
    return QvResult(numericLookup(narrow.getText(), family, entries) == 0 ? QvStatus::eYes : QvStatus::eNo);
}

} // namespace

QvResult JDnsUtil::ipFromString(const char* host, Ipv4List& ipv4, Ipv6List& ipv6)
{
    // Cleared first, so every failure below leaves both lists empty.
    ipv4.clear();
    ipv6.clear();
    if (isEmptyText(host))
    {
        logEmptyHostName(kIpFromStringFunction);
        return QvResult::errorReturned(QvError::eBadParameter, QV_LOCATION);
    }

    platform::net::SocketAddress numeric;
    // IPv4 is tried before IPv6. A numeric text of either family returns here, with no log message
    // and no name-server query.
    if (parseNumericAddress(host, kIpv4Form, numeric).succeeded())
    {
        ipv4.push_back(numeric.ipv4());
        return QvResult(QvError::eNoError);
    }
    if (parseNumericAddress(host, kIpv6Form, numeric).succeeded())
    {
        ipv6.push_back(numeric.ipv6());
        return QvResult(QvError::eNoError);
    }

    QvDebug::logMessage(1, kIpFromStringFunction, nullptr, u"DNS lookup for \"%S\"", host);
    std::vector<platform::net::AddrInfoEntry> entries;
    // No hints, so entries of every family and socket type come back; this is why the same address
    // can appear more than once.
    const int lookupError = platform::net::getAddrInfo(host, nullptr, nullptr, entries);
    if (lookupError != 0)
    {
        QvString context;
        context.format(u"DNS resolution for \"%S\" failed", host);
        // The message embeds the host; the code comes from lookupFailureCode.
        return QvResult::makeError(lookupFailureCode(lookupError), context.getText(), QV_LOCATION);
    }
    for (const platform::net::AddrInfoEntry& entry : entries)
    {
        // Only entries whose family and length both match are kept; all others are skipped without
        // an error.
        if (entry.family == platform::net::kAfInet && entry.addressLength == kIpv4AddressLength)
            ipv4.push_back(entry.address.ipv4());
        else if (entry.family == platform::net::kAfInet6 && entry.addressLength == kIpv6AddressLength)
            ipv6.push_back(entry.address.ipv6());
    }
    // A successful lookup that yields no usable entry is reported as an unknown host, never as
    // success with empty lists.
    if (ipv4.empty() && ipv6.empty())
    {
        QvString text;
        text.format(u"No IP addresses found for \"%S\"", host);
        return QvResult::makeError(QvNetworkError::eUnknownHost, text.getText(), QV_LOCATION);
    }
    return QvResult(QvError::eNoError);
}

QvResult JDnsUtil::ipFromString(const QvString& host, Ipv4List& ipv4, Ipv6List& ipv6)
{
    ipv4.clear();
    // Cleared here as well, because a failed conversion returns before the narrow form runs.
    ipv6.clear();
    return withAnsiText(host, &JDnsUtil::ipFromString, ipv4, ipv6);
}

QvResult JDnsUtil::ipFromString(const QvString& host, Ipv4Address& firstIpv4)
{
    // Zero first. A host that has only IPv6 addresses therefore succeeds but leaves firstIpv4 at
    // 0.
    firstIpv4 = 0;
    Ipv4List ipv4;
    Ipv6List ipv6;
    const QvResult result = ipFromString(host, ipv4, ipv6);
    if (result.failed()) return QvResult::errorReturned(result, QV_LOCATION);
    if (!ipv4.empty()) firstIpv4 = ipv4.front();
    return result;
}

QvResult JDnsUtil::parseIpv4Address(const char* text, Ipv4Address& address)
{
    // The IPv4 address is taken from the parsed socket address, so the out value stays untouched
    // on failure.
    return parseNumericAddress(text, kIpv4Form, &platform::net::SocketAddress::ipv4, address);
}

QvResult JDnsUtil::parseIpv4Address(const QvString& text, Ipv4Address& address)
{
    return withAnsiText(text, &JDnsUtil::parseIpv4Address, address);
}

QvResult JDnsUtil::parseIpv6Address(const char* text, Ipv6Address& address)
{
    return parseNumericAddress(text, kIpv6Form, &platform::net::SocketAddress::ipv6, address);
}

QvResult JDnsUtil::parseIpv6Address(const QvString& text, Ipv6Address& address)
{
    return withAnsiText(text, &JDnsUtil::parseIpv6Address, address);
}

QvResult JDnsUtil::isIpAddress(const QvString& text)
{
    // The empty-text error comes from this first check, so the IPv6 check runs only after a clean
    // eNo.
    const QvResult ipv4 = isIpAddressHelper(text, platform::net::kAfInet);
    if (ipv4.failed()) return QvResult::errorReturned(ipv4, QV_LOCATION);
    // eYes is a success code, so the status code has to be read to tell eYes from eNo.
    if (ipv4.getCode() == QvStatus::eYes) return ipv4;
    const QvResult ipv6 = isIpAddressHelper(text, platform::net::kAfInet6);
    if (ipv6.failed()) return QvResult::errorReturned(ipv6, QV_LOCATION);
    return ipv6;
}

QvResult JDnsUtil::isIpv4Address(const QvString& text)
{
    const QvResult answer = isIpAddressHelper(text, platform::net::kAfInet);
    if (answer.failed()) return QvResult::errorReturned(answer, QV_LOCATION);
    return answer;
}

QvResult JDnsUtil::isIpv6Address(const QvString& text)
{
    const QvResult answer = isIpAddressHelper(text, platform::net::kAfInet6);
    if (answer.failed()) return QvResult::errorReturned(answer, QV_LOCATION);
    return answer;
}

Ipv6Address JDnsUtil::makeNat64Address(Ipv4Address address)
{
    Ipv6Address nat64{0x00, 0x64, 0xff, 0x9b};
    std::memcpy(nat64.data() + 12, &address, sizeof address);
    return nat64;
}

QvString JDnsUtil::ipv4ToString(Ipv4Address address)
{
    QvChar buffer[kAddressTextChars] = {};
    // The pointer to the value's own bytes is passed; they are already in network order.
    return QvString(platform::net::inetNtopW(platform::net::kAfInet, &address, buffer, kAddressTextChars));
}

QvString JDnsUtil::ipv6ToString(const Ipv6Address& address)
{
    QvChar buffer[kAddressTextChars] = {};
    // The compression of zero runs ("::") is left to the platform formatter.
    return QvString(platform::net::inetNtopW(platform::net::kAfInet6, address.data(), buffer, kAddressTextChars));
}

} // namespace sockets::jscheduler
