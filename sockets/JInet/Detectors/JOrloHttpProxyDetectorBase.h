#pragma once
// The detectors whose plan speaks HTTP CONNECT: every answer of the plan goes into the
// extra's challenges, so that a proxy that asks for credentials is found with them.

#include "sockets/JHttp/IHttpResponseListener.h"
#include "sockets/JInet/Detectors/JLinearOrloDetectorBase.h"

namespace sockets::jinet {

class JOrloHttpProxyDetectorBase : public JLinearOrloDetectorBase, public jhttp::IHttpResponseListener
{
public:
    void onResponse(jhttp::JHttpResponse& response) override;

protected:
    using JLinearOrloDetectorBase::JLinearOrloDetectorBase;
};

} // namespace sockets::jinet
