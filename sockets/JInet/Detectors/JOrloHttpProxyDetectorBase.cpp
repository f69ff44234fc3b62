/*
 * Records every HTTP answer of the plan into the extra's challenges.
 */
#include "sockets/JInet/Detectors/JOrloHttpProxyDetectorBase.h"

#include "sockets/JHttp/JHttpResponse.h"
#include "sockets/JInet/Values/JSpecExtra.h"

namespace sockets::jinet {

void JOrloHttpProxyDetectorBase::onResponse(jhttp::JHttpResponse& response)
{
    // The status and headers of every response are captured, whatever the status.
    getExtra()->captureChallenges(response.getStatusCode(), response.headers());
}

} // namespace sockets::jinet
