/*
 * Records the authentication challenges of an HTTP answer beside a detected connection method.
 */
#include "sockets/JInet/Values/JSpecExtra.h"

#include "sockets/JHttp/JHttpChallengeList.h"
#include "sockets/JInet/Values/JSpecAuthInfo.h"

namespace sockets::jinet {

void JSpecExtra::captureChallenges(int32 status, const HeaderFields& headers)
{
    // The list is cleared first, so an answer of any other status leaves none of an earlier
    // answer's challenges.
    challenges.clear();
    const QvChar* challengeHeader = nullptr;
    if (status == JSpecAuthInfo::kServerAsked) challengeHeader = u"WWW-Authenticate";
    if (status == JSpecAuthInfo::kProxyAsked) challengeHeader = u"Proxy-Authenticate";
    if (challengeHeader == nullptr) {
        challengeStatus = 0;
        return;
    }
    challengeStatus = status;
    for (const auto& [name, value] : headers) {
        if (name.compareNoCase(challengeHeader).getCode() != QvStatus::eEqualTo) continue;
        for (QvString& challenge : jhttp::splitHttpChallenges(value)) {
            // The cap is checked before each append and returns from both loops: 20 challenges
            // spread over several fields keep the first 16.
            if (challenges.size() == kMaxChallenges) return;
            challenges.push_back(std::move(challenge));
        }
    }
}

} // namespace sockets::jinet
