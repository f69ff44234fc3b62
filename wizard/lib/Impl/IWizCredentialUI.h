#pragma once
// The wizard's credentials prompt, which the test library calls when a proxy asks
// for credentials during a test.

#include "runtime/Shared/Code/IFoundationObject.h"
#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Strings/QvString.h"

namespace sockets::jinet {
class JUserCredentials;
}

class IWizCredentialUI : public IFoundationObject
{
public:
    // Asks the user; on success the record holds domain, user name and password.
    virtual QvResult promptCredentials(const QvString& scheme, const QvString& promptText,
                                       sockets::jinet::JUserCredentials& record) = 0;
    // Withdraws a prompt that is still shown.
    virtual QvResult cancelPrompt() = 0;
};
