/*
 * Reads and writes one stored connection record as named values in a registry key. The two readers
 * fill a local JStoredSpecRecord and each checks protocol and target port its own way. Both then
 * share readMethodAndRest for method, flags, proxy and source, and copy into the caller's record
 * only when every check passed, so a failed read leaves that record untouched. writeLastGood sends
 * all values in one QvRegValueChanges batch, writeManual sets them one by one, and
 * writePlaceholder marks a key with kNoProtocol.
 */
#include "sockets/JInet/Sniff/JStoredSpecEntry.h"

#include "runtime/Registry/QvRegEntry.h"
#include "runtime/Registry/QvRegValueChanges.h"
#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JHttp/JHttpUrl.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Sniff/JStoredSpecRecord.h"
#include "sockets/JInet/Values/JConnectionSpec.h"
#include "sockets/JInet/Values/JProxyDef.h"

namespace sockets::jinet {

namespace {

constexpr const QvChar* kProto = u"Proto";
constexpr const QvChar* kMethod = u"Method";
constexpr const QvChar* kTargetPort = u"TargetPort";
constexpr const QvChar* kFlags = u"Flags";
constexpr const QvChar* kHost = u"Host";
constexpr const QvChar* kProxy = u"Proxy";
constexpr const QvChar* kProxySource = u"ProxySource";
constexpr const QvChar* kOriginalDetector = u"OriginalDetector";

constexpr int32 kLowestMethod = 1;
constexpr int32 kHighestMethod = 32;
constexpr int32 kHighestHostLayoutProtocol = 3;
constexpr int32 kHighestPort = 65535;

int32 readNumber(QvRegEntry& key, const QvChar* name, int32 absent)
{
    // value starts at the default, which is also passed to getInt32 as its fallback.
    int32 value = absent;
    key.getInt32(name, value, absent);
    return value;
}

bool isProxyMethod(uint32 method)
{
    return method == ConnectionSpec::kMethodHttpProxy || method == ConnectionSpec::kMethodSocksProxy;
}

// "host:port" with a port of 1 to 65535, split into host and port.
bool parseHostPort(const QvString& text, QvString& host, uint16& port)
{
    if (text.getLength() == 0) return false;
    const jhttp::JProxyUrlParser parser(text);
    // A port of 0 is rejected here, so any port a caller gets is 1 to 65535.
    if (!parser.isValid() || parser.getPort() == 0) return false;
    host = parser.getHost();
    port = parser.getPort();
    return true;
}

// "Method", then "Flags", the proxy of the proxy methods and the source.
bool readMethodAndRest(QvRegEntry& key, JStoredSpecRecord& record)
{
    const int32 method = readNumber(key, kMethod, 0);
    // Method must be 1 to 32; the default of 0 also rejects a missing value.
    if (method < kLowestMethod || method > kHighestMethod) return false;
    record.method = static_cast<uint32>(method);
    record.flags = static_cast<uint32>(readNumber(key, kFlags, 0));

    if (isProxyMethod(record.method)) {
        QvString text;
        // Only the two proxy methods need a Proxy value: an unreadable or unparsable one rejects
        // the whole record, and the proxy type follows the method.
        if (key.getString(kProxy, text, u"").failed()) return false;
        QvString host;
        uint16 port = 0;
        if (!parseHostPort(text, host, port)) return false;
        const JProxyType type = record.method == ConnectionSpec::kMethodHttpProxy ? eProxyHttp : eProxySocks;
        record.proxy = JProxyEndpoint(type, host, port);
        record.proxySource = static_cast<uint32>(readNumber(key, kProxySource, 0));
    }

    const int32 source = readNumber(key, kOriginalDetector, eSpecSourceLastGood);
    // An OriginalDetector outside eSpecSourceManual to eSpecSourceCda becomes eSpecSourceLastGood,
    // just as a missing one does.
    record.source = source >= eSpecSourceManual && source <= eSpecSourceCda ? source : eSpecSourceLastGood;
    return true;
}

} // namespace

bool JStoredSpecEntry::readLastGood(QvRegEntry& key, int32 protocolIndex, JStoredSpecRecord& record)
{
    JStoredSpecRecord read;
    read.protocol = readNumber(key, kProto, JStoredSpecRecord::kNoProtocol);
    // A negative Proto is refused whatever protocolIndex is; otherwise it must equal
    // protocolIndex.
    if (read.protocol < 0 || read.protocol != protocolIndex) return false;
    const int32 targetPort = readNumber(key, kTargetPort, 0);
    if (targetPort < 1 || targetPort > kHighestPort) return false;
    read.targetPort = static_cast<uint16>(targetPort);
    if (!readMethodAndRest(key, read)) return false;
    record = read;
    return true;
}

bool JStoredSpecEntry::readHostLayout(QvRegEntry& key, JStoredSpecRecord& record)
{
    JStoredSpecRecord read;
    read.protocol = readNumber(key, kProto, JStoredSpecRecord::kNoProtocol);
    // Host-layout keys accept protocols 0 to 3, with no index to match.
    if (read.protocol < 0 || read.protocol > kHighestHostLayoutProtocol) return false;
    QvString hostText;
    if (key.getString(kHost, hostText, u"").failed()) return false;
    QvString host;
    if (!parseHostPort(hostText, host, read.targetPort)) return false;
    if (!readMethodAndRest(key, read)) return false;
    record = read;
    return true;
}

void JStoredSpecEntry::writeLastGood(QvRegEntry& key, const JStoredSpecRecord& record)
{
    // One write of the key: a new "Method" never stands beside an old "Proxy".
    QvRegValueChanges changes;
    changes.setInt32(kProto, record.protocol);
    changes.setInt32(kMethod, static_cast<int32>(record.method));
    changes.setInt32(kTargetPort, record.targetPort);
    changes.setInt32(kFlags, static_cast<int32>(record.flags));
    if (isProxyMethod(record.method)) {
        changes.setString(kProxy, record.proxy.toString());
        changes.setInt32(kProxySource, static_cast<int32>(record.proxySource));
    } else {
        changes.deleteValue(kProxy);
        changes.deleteValue(kProxySource);
    }
    // eSpecSourceLastGood is the readers' default for a missing OriginalDetector, so it is not
    // written.
    if (record.source != eSpecSourceLastGood) changes.setInt32(kOriginalDetector, record.source);
    key.changeValues(changes);
}

void JStoredSpecEntry::writeManual(QvRegEntry& key, const ConnectionSpec& spec)
{
    key.setInt32(kOriginalDetector, eSpecSourceManual);
    key.setInt32(kProto, spec.protocol);
    key.setInt32(kMethod, static_cast<int32>(spec.method));
    key.setString(kHost, hostText(spec.targetPort));
    key.setInt32(kFlags, static_cast<int32>(spec.flags));
    // Proxy and ProxySource are written only when the spec names a proxy type, with the spec's
    // history bits as the source.
    if (spec.proxyType != ConnectionSpec::kProxyNone) {
        JProxyDef proxy;
        proxy.type = static_cast<JProxyType>(spec.proxyType);
        proxy.host = spec.proxyHost;
        proxy.ipv4 = spec.proxyIpv4;
        proxy.ipv6 = spec.proxyIpv6;
        proxy.port = spec.proxyPort;
        key.setString(kProxy, proxy.toString());
        key.setInt32(kProxySource, static_cast<int32>(spec.history.getAll()));
    }
}

void JStoredSpecEntry::writePlaceholder(QvRegEntry& key)
{
    key.setInt32(kProto, JStoredSpecRecord::kNoProtocol);
}

QvString JStoredSpecEntry::hostText(uint16 targetPort)
{
    QvString text;
    text.format(u"0.0.0.0:%u", static_cast<uint32>(targetPort));
    return text;
}

} // namespace sockets::jinet
