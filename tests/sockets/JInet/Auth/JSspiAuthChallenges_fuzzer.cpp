// libFuzzer target for the challenges a proxy sends to the SSPI-based sessions: a
// Digest first challenge is refused as another scheme or gives a realm that is a part
// of it; an NTLM further challenge (any text, Base64 or not) ends in exactly one answer.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Auth/IAuthListener.h"
#include "sockets/JInet/Auth/JAuthSspiHelper.h"
#include "sockets/JInet/Auth/JNtlmAuthSession.h"
#include "sockets/JInet/Auth/JSspiDigestAuthSession.h"
#include "tests/support/fuzz/FuzzWideText.h"

namespace {

class CountingListener final : public sockets::jinet::IAuthListener
{
public:
    void onAuthFailed(const QvResult&) override { ++answers; }
    void onAuthAborted() override { ++answers; }
    void onAuthorization(const QvString&) override { ++answers; }
    void onAuthTimedOut() override { ++answers; }

    int answers = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 16) return 0;
    const std::u16string units = qvtest::fuzzWideText(data, size);
    const QvString challenge(units.c_str());
    static const auto sspi = std::make_shared<sockets::jinet::JAuthSspiHelper>();

    sockets::jinet::JSspiDigestAuthSession digest(nullptr, sspi);
    const QvResult parsed = digest.init(u"proxy : 3128", challenge);
    if (parsed.failed() && parsed.getCode() != QvError::eBadProtocol) std::abort();
    if (parsed.succeeded() && digest.getRealm().getLength() != 0 && challenge.find(digest.getRealm()) < 0) {
        std::abort();
    }

    sockets::jinet::JNtlmAuthSession ntlm(nullptr, sspi);
    CountingListener listener;
    ntlm.setListener(&listener);
    ntlm.handleChallenge(challenge);
    if (listener.answers != 1) std::abort();
    return 0;
}
