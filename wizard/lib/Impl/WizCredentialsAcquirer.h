#pragma once
// Service 300 of every test's socket session: hands the socket library's request
// for proxy credentials to the wizard's credentials prompt, once one is set.
//
// The prompt may be set or replaced from any thread while a session asks.

#include <memory>
#include <mutex>

#include "sockets/JInet/Interface/IJInetCredentialsAcquirer.h"

class IWizCredentialUI;

class WizCredentialsAcquirer final : public sockets::jinet::IJInetCredentialsAcquirer
{
public:
    void setCredentialUI(std::shared_ptr<IWizCredentialUI> ui);

    int32 getServiceId() const override;
    // firstPrompt is the authentication scheme, secondPrompt the prompt text; the
    // prompt's record fills user name (secondText), password (thirdText) and domain
    // (firstText). eNotInitialized "Wizard credential UI not installed" without a prompt.
    void acquireCredentials(QvResult& result, const QvChar* firstPrompt, const QvChar* secondPrompt,
                            QvString& secondText, QvString& thirdText, QvString& firstText, uint8& flag) override;
    void cancelAcquisition() override;

private:
    std::shared_ptr<IWizCredentialUI> _getUI();

    std::mutex _lock;
    std::shared_ptr<IWizCredentialUI> _ui; // guarded by _lock
};
