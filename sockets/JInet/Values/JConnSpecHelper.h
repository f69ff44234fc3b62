#pragma once
// Looks up the stored proxy credentials of one connection method: the credentials
// store is asked under the proxy's key ({family, "<proxy> : <port>"}) and, as the
// fallback, under the realm of the challenge. Made per method by the spec monitor
// host; used on one thread.

#include <memory>

#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Auth/IAcquireCredentialsListener.h"

namespace sockets::jinet {

class JAuthProvider;
class JUserCredentials;
class JConnectionSpec;

class JConnSpecHelper final : public IAcquireCredentialsListener
{
public:
    explicit JConnSpecHelper(std::shared_ptr<const JConnectionSpec> spec);
    JConnSpecHelper(const JConnSpecHelper&) = delete;
    JConnSpecHelper& operator=(const JConnSpecHelper&) = delete;

    // Whether credentials are held afterwards. Only a method whose credentials come
    // from the credentials store (credential kind 2) asks the provider's store; the
    // store answers before this returns.
    bool acquireCredentials(const JAuthProvider& provider);
    // Domain, user name and password, once acquired.
    void copyCredentials(JUserCredentials& credentials) const;

    void onSystemCredentials() override {}
    void onCredentials(const JUserCredentials& credentials) override;
    void onAcquisitionAborted() override {}
    // A method without stored credentials is not an error here.
    void onCredentialsFailed(const QvResult&) override {}
    void onCredentialsTimeout() override {}

private:
    const std::shared_ptr<const JConnectionSpec> _spec;
    bool _hasCredentials = false;
    QvString _domain;
    QvString _user;
    QvString _password;
};

} // namespace sockets::jinet
