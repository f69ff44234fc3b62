// libFuzzer target for the token a proxy answers to the first Negotiate leg: the
// package takes any bytes (none included) on the running context, with a realm on
// loopback behind the first leg, and answers without a fault. Without the realm's
// programs the inputs are not run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/sspi/SecurityInterface.h"
#include "tests/support/KerberosRealm.h"

namespace {

using namespace platform::sspi;

constexpr const char16_t* kTarget = u"HTTP@proxy.qv.test";

// The realm and the credentials of its user, for the whole run.
struct RealmSession
{
    RealmSession()
    {
        if (!qvtest::KerberosRealm::available()) return;
        realm = std::make_unique<qvtest::KerberosRealm>(qvtest::proxyRealmOptions());
        realm->start();
        setenv("KRB5_CONFIG", realm->clientConfig().c_str(), 1);
        setenv("KRB5CCNAME", realm->credentialsCache().c_str(), 1);
        SecWinntAuthIdentityW identity = authIdentityOf(u"alice", u"", u"Secret-1");
        if (acquireCredentialsHandle(kTarget, u"Negotiate", kSecpkgCredOutbound, nullptr, &identity, nullptr,
                                     nullptr, &credentials, nullptr) != kSecEOk) {
            std::abort();
        }
    }
    ~RealmSession()
    {
        if (!credentials.empty()) freeCredentialsHandle(&credentials);
    }

    std::unique_ptr<qvtest::KerberosRealm> realm;
    CredHandle credentials;
};

SecurityStatus step(CredHandle& credentials, CtxtHandle& context, SecBufferDesc* input)
{
    std::vector<std::uint8_t> token(64 * 1024);
    SecBuffer output{static_cast<std::uint32_t>(token.size()), kSecbufferToken, token.data()};
    SecBufferDesc outputDescription{kSecbufferVersion, 1, &output};
    return initializeSecurityContext(&credentials, context.empty() ? nullptr : &context, kTarget, 0, 0,
                                     kSecurityNativeDrep, input, 0, &context, &outputDescription, nullptr, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RealmSession session;
    if (!session.realm) return 0;
    CtxtHandle context;
    if (step(session.credentials, context, nullptr) != kSecIContinueNeeded) std::abort();
    std::vector<std::uint8_t> bytes(data, data + size);
    SecBuffer inputBuffer{static_cast<std::uint32_t>(bytes.size()), kSecbufferToken, bytes.data()};
    SecBufferDesc input{kSecbufferVersion, 1, &inputBuffer};
    const SecurityStatus status = step(session.credentials, context, &input);
    // No token from the proxy can finish or continue the exchange without one.
    if (size == 0 && (status == kSecEOk || status == kSecIContinueNeeded)) std::abort();
    if (size == 0 && step(session.credentials, context, nullptr) == kSecEOk) std::abort();
    deleteSecurityContext(&context);
    return 0;
}
