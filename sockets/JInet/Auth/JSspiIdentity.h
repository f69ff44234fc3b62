#pragma once
// The identity handed to a security package: private copies of the domain, user
// name and password, overwritten with zeros before their memory is freed.

#include <string>

#include "platform/sspi/SspiTypes.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

class JSspiIdentity
{
public:
    JSspiIdentity(const QvString& domain, const QvString& user, const QvString& password);
    ~JSspiIdentity();
    JSspiIdentity(const JSspiIdentity&) = delete;
    JSspiIdentity& operator=(const JSspiIdentity&) = delete;

    // Valid while this object lives.
    platform::sspi::SecWinntAuthIdentityW* get() { return &_identity; }

private:
    std::u16string _domain;
    std::u16string _user;
    std::u16string _password;
    platform::sspi::SecWinntAuthIdentityW _identity;
};

} // namespace sockets::jinet
