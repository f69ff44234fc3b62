#pragma once
// What every authenticator keeps: the target and challenge it was made for, its
// credentials source and the status it answers. A scheme adds its name and its
// sessions; createSession gives a new session the source and initialises it.

#include <memory>

#include "sockets/JInet/Auth/IAuthFactory.h"

namespace sockets::jinet {

class JAuthFactoryBase : public IAuthFactory
{
public:
    JAuthFactoryBase() = default;
    JAuthFactoryBase(const JAuthFactoryBase&) = delete;
    JAuthFactoryBase& operator=(const JAuthFactoryBase&) = delete;

    int32 getStatus() const override { return _status; }
    bool matches(const QvString& challenge) const override;
    // The scheme's new session with this authenticator's source, after init with the
    // target and challenge; empty when init fails (its result is logged at level 1).
    std::shared_ptr<IAuthSession> createSession() override;

    void setCredentialsSource(const std::shared_ptr<ICredentialsSource>& source) override { _source = source; }
    void setChallenge(const QvString& target, const QvString& challenge) override;
    void setStatus(int32 status) override { _status = status; }

protected:
    // A new session of the scheme that takes its credentials from the source.
    virtual std::shared_ptr<IAuthSession> _makeSession(const std::shared_ptr<ICredentialsSource>& source) = 0;

private:
    QvString _target;
    QvString _challenge;
    std::shared_ptr<ICredentialsSource> _source;
    int32 _status = 0;
};

} // namespace sockets::jinet
