#pragma once
// The host's credentials prompt (service 300), supplied by the host application.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Strings/QvString.h"
#include "sockets/JInet/Interface/IJInetService.h"

namespace sockets::jinet {

class IJInetCredentialsAcquirer : public IJInetService
{
public:
    // Asks the user with the two prompt texts. result: eNoError with the three texts and
    // the flag filled in, eNotInitialized when the host has no prompt, or the prompt's
    // failure.
    virtual void acquireCredentials(QvResult& result, const QvChar* firstPrompt, const QvChar* secondPrompt,
                                    QvString& secondText, QvString& thirdText, QvString& firstText,
                                    uint8& flag) = 0;
    // Cancels a pending prompt.
    virtual void cancelAcquisition() = 0;
};

} // namespace sockets::jinet
