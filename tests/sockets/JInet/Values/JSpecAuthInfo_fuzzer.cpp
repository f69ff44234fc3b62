// libFuzzer target for the challenge texts a proxy sends: any text gives a realm that
// is a part of it, and the challenge capture keeps parts of the challenge values, no
// more of them than its bound.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Values/JSpecAuthInfo.h"
#include "sockets/JInet/Values/JSpecExtra.h"
#include "tests/support/fuzz/FuzzWideText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    const std::u16string units = qvtest::fuzzWideText(data, size);
    const QvString challenge(units.c_str());
    const QvString realm = sockets::jinet::extractRealm(challenge);
    if (realm.getLength() > challenge.getLength()) std::abort();
    if (realm.getLength() != 0 && challenge.find(realm) < 0) std::abort();

    sockets::jinet::JSpecExtra extra;
    extra.captureChallenges(407, {{u"Proxy-Authenticate", challenge}, {challenge, challenge}});
    if (extra.challengeStatus != 407 || extra.challenges.size() > sockets::jinet::JSpecExtra::kMaxChallenges)
        std::abort();
    for (const QvString& kept : extra.challenges)
        if (kept.getLength() == 0 || challenge.find(kept) < 0) std::abort();
    return 0;
}
