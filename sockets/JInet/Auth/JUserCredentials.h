#pragma once
// A credentials record of three texts (domain, user name, password: getFirst,
// getSecond, getThird) that a credentials prompt fills in place. The
// texts are secrets (a password among them), so they are kept in secure strings whose
// buffers are wiped when released.

#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {

class JUserCredentials
{
public:
    JUserCredentials();
    JUserCredentials(const JUserCredentials&) = delete;
    JUserCredentials& operator=(const JUserCredentials&) = delete;

    // Copies the three texts; copying is spelled out so that secrets are not copied
    // by accident.
    void assign(const JUserCredentials& other);

    QvString& getFirst() { return _first; }
    QvString& getSecond() { return _second; }
    QvString& getThird() { return _third; }
    const QvString& getFirst() const { return _first; }
    const QvString& getSecond() const { return _second; }
    const QvString& getThird() const { return _third; }

private:
    QvString _first;
    QvString _second;
    QvString _third;
};

} // namespace sockets::jinet
