/*
 * Wraps one shared, read-only connection spec and answers each field query by copying the field
 * into the caller's output. Values outside the known set are replaced on the way out: an unlisted
 * method becomes 0, a protocol outside 0 to 3 becomes -1, and a proxy type other than HTTP or
 * SOCKS becomes the none type. For flags, only the DNS-name and IPv6 bits are kept. The getters
 * never change the spec, so one view can be read from several places at once.
 */
#include "wizard/lib/Impl/WizConnectionSpecView.h"

using sockets::jinet::ConnectionSpec;

// The spec is not checked here, and every getter dereferences it, so a null spec must not be
// passed.
WizConnectionSpecView::WizConnectionSpecView(std::shared_ptr<const ConnectionSpec> spec) : _spec(std::move(spec)) {}

QvResult WizConnectionSpecView::reserved()
{
    return QvResult::makeError(QvError::eNotImplemented, u"WizConnectionSpecView", QV_LOCATION);
}

QvResult WizConnectionSpecView::getMethod(uint32& method) const
{
    // For example, a stored method of 16 matches none of the five cases and reads 0.
    switch (_spec->method) {
    case ConnectionSpec::kMethodDirect:
    case ConnectionSpec::kMethodHttpProxy:
    case ConnectionSpec::kMethodSocksProxy:
    case ConnectionSpec::kMethodTransparentHttpProxy:
    case ConnectionSpec::kMethodSsl: method = _spec->method; break;
    default: method = 0; break;
    }
    return QvResult(QvError::eNoError);
}

QvResult WizConnectionSpecView::getProtocol(int32& protocol) const
{
    // For example, a stored 2 reads 2, and a stored 4 or -5 reads -1.
    protocol = _spec->protocol >= 0 && _spec->protocol <= 3 ? _spec->protocol : -1;
    return QvResult(QvError::eNoError);
}

QvResult WizConnectionSpecView::getPort(uint16& port) const
{
    port = _spec->targetPort;
    return QvResult(QvError::eNoError);
}

QvResult WizConnectionSpecView::getProxy(sockets::jinet::JProxyDef& proxy) const
{
    // The host, addresses and port below are copied unchanged even when the type is replaced by
    // none.
    const bool known = _spec->proxyType == ConnectionSpec::kProxyHttp || _spec->proxyType == ConnectionSpec::kProxySocks;
    proxy.type = static_cast<sockets::jinet::JProxyType>(known ? _spec->proxyType : ConnectionSpec::kProxyNone);
    proxy.host = _spec->proxyHost;
    proxy.ipv4 = _spec->proxyIpv4;
    proxy.ipv6 = _spec->proxyIpv6;
    proxy.port = _spec->proxyPort;
    return QvResult(QvError::eNoError);
}

QvResult WizConnectionSpecView::getFlags(uint8& flags) const
{
    // Any other bit set in the spec is cleared before the value is narrowed to 8 bits.
    flags = static_cast<uint8>(_spec->flags & (ConnectionSpec::kFlagByDnsName | ConnectionSpec::kFlagIpv6));
    return QvResult(QvError::eNoError);
}

QvResult WizConnectionSpecView::getRttSamples(std::vector<uint32>& samples) const
{
    // Copies the whole list, replacing anything samples held before.
    samples = _spec->roundTripTimes;
    return QvResult(QvError::eNoError);
}
