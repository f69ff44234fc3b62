#pragma once
// How the credentials store asks the user for proxy credentials: the host's prompt,
// reached through the instance (see JCredUiAdapter).

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

class JUserCredentials;

class ICredentialsUI
{
public:
    virtual ~ICredentialsUI() = default;
    // Shows the two prompt texts and fills the record in place. result: eNoError when
    // the user gave credentials, else the prompt's failure (eNotInitialized without a
    // prompt). flag receives the prompt's flag byte.
    virtual void prompt(QvResult& result, const QvChar* firstPrompt, const QvChar* secondPrompt,
                        JUserCredentials& credentials, uint8& flag) = 0;
    // Cancels a pending prompt; nothing when none is pending.
    virtual void cancel() = 0;
};

} // namespace sockets::jinet
