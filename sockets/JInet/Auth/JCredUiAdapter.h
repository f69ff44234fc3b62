#pragma once
// Lets the credentials store prompt the user through the host's credentials prompt
// (service 300). The host fills the record's texts in place; its own argument order
// (second, third, first text) is kept here so that the store need not know it.

#include <memory>

#include "sockets/JInet/Auth/ICredentialsUI.h"

namespace sockets::jinet {

class IJInetCredentialsAcquirer;

class JCredUiAdapter : public ICredentialsUI
{
public:
    explicit JCredUiAdapter(std::shared_ptr<IJInetCredentialsAcquirer> acquirer);
    JCredUiAdapter(const JCredUiAdapter&) = delete;
    JCredUiAdapter& operator=(const JCredUiAdapter&) = delete;

    // Without a prompt service the result is eNotInitialized and the record is untouched.
    void prompt(QvResult& result, const QvChar* firstPrompt, const QvChar* secondPrompt,
                JUserCredentials& credentials, uint8& flag) override;
    void cancel() override;

private:
    std::shared_ptr<IJInetCredentialsAcquirer> _acquirer;
};

} // namespace sockets::jinet
