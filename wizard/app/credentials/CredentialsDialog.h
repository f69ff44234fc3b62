#pragma once
// The "Authentication Required" dialogs: 155 with domain, user name and
// password (NTLM), 156 with user name and password. They are filled from the
// entry (an empty domain becomes the domain of the process user's account, an
// empty user name the login name) and, on OK, the typed values go back into
// it. The check boxes 1027 and 1028 stay hidden.

#include <memory>
#include <string>

#include "wizard/app/ui/ModalDialog.h"

// What a credentials dialog shows and answers; shared between the prompting
// thread and the UI thread, which hands it over when the dialog ends. The
// password is overwritten with the value 1 before it is freed.
struct CredentialsEntry
{
    CredentialsEntry() = default;
    ~CredentialsEntry();
    CredentialsEntry(const CredentialsEntry&) = delete;
    CredentialsEntry& operator=(const CredentialsEntry&) = delete;

    std::u16string prompt;
    std::u16string domain;
    std::u16string user;
    std::u16string password;
};

// Overwrites every character with the value 1.
void wipeSecret(std::u16string& secret);

// A prompt that waits for its dialog: the prompting thread owns it; the UI
// thread sets and clears the dialog while the dialog lives.
struct PendingPrompt
{
    bool cancelled = false;               // guarded by the prompt's owner
    ui::ModalDialog* dialog = nullptr;    // UI thread only
};

class CredentialsDialog final : public ui::ModalDialog
{
public:
    CredentialsDialog(bool withDomain, std::shared_ptr<CredentialsEntry> entry, std::shared_ptr<PendingPrompt> pending);
    ~CredentialsDialog() override;

    void onInit() override;
    void onCommand(int controlId, ui::CommandCode code) override;

private:
    const bool _withDomain;
    const std::shared_ptr<CredentialsEntry> _entry;
    const std::shared_ptr<PendingPrompt> _pending;
};

// The domain of the process user's account (the host name for a local
// account); empty without a token or account.
std::u16string processUserDomain();
// The login name of the process user; empty when it cannot be had.
std::u16string processUserName();
