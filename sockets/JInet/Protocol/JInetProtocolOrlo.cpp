#include "sockets/JInet/Protocol/JInetProtocolOrlo.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Connect/JPlanBuilder.h"
#include "sockets/JInet/Interface/ConnectionSpec.h"
#include "sockets/JInet/Values/JConnectionSpec.h"

namespace sockets::jinet {

int64 JInetProtocolOrlo::rank(const std::shared_ptr<JConnectionSpec>& spec, const std::shared_ptr<JSpecExtra>& extra)
{
    if (!spec || !extra) return -1;
    return spec->score.getTotal();
}

QvResult JInetProtocolOrlo::compile(JPlanBuilder& builder)
{
    const JPlanContext& context = builder.getContext();
    const uint32 method = context.spec ? context.spec->method : 0;
    switch (method) {
    case ConnectionSpec::kMethodDirect:
    case ConnectionSpec::kMethodSsl:
        builder.buildDirectPlan();
        break;
    case ConnectionSpec::kMethodHttpProxy:
        builder.buildOrloHttpProxyPlan(context.proxyAuthenticator, context.responseListener);
        break;
    case ConnectionSpec::kMethodSocksProxy:
        builder.buildSocksProxyPlan();
        break;
    case ConnectionSpec::kMethodTransparentHttpProxy:
        builder.buildTransparentProxyPlan(context.proxyAuthenticator, context.responseListener);
        break;
    default:
        return QvResult::makeError(QvNetworkError::eConnectError, u"no connection to host", QV_LOCATION);
    }
    // Direct connections never get TLS here; the SSL method gets it through the flag.
    if (context.ssl && method != ConnectionSpec::kMethodDirect) builder.addSslStage(u"SSL", _preferFakeSsl);
    if (context.ping) builder.appendOrloPingTest();
    return QvResult(QvError::eNoError);
}

std::shared_ptr<JConnectDetectorBase> JInetProtocolOrlo::createDirectDetector(bool, bool, const std::vector<uint32>&,
                                                                              uint32)
{
    return nullptr;
}

std::shared_ptr<JConnectDetectorBase> JInetProtocolOrlo::createProxyDetector(bool, bool, const JProxyDef&,
                                                                             const FidelityScore&,
                                                                             const JDetectorsHistory&,
                                                                             const std::vector<uint32>&)
{
    return nullptr;
}

} // namespace sockets::jinet
