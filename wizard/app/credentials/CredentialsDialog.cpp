/*
 * onInit fills the dialog's controls from the shared entry, taking domain and user from the
 * process account when they are empty. On OK, the typed text is copied back before the command is
 * passed to the base class. The dialog records itself in its pending prompt for as long as it
 * lives, so a canceller can reach it. The entry's password is wiped before it is replaced or
 * freed.
 */
#include "wizard/app/credentials/CredentialsDialog.h"

#include "platform/security/AccountLookup.h"
#include "platform/security/TokenAccess.h"
#include "runtime/Code/QvNativeText.h"
#include "runtime/Code/QvPlatform.h"
#include "wizard/app/resources/WizardIds.h"
#include "wizard/app/resources/WizardText.h"

using namespace wizard_ids;

void wipeSecret(std::u16string& secret)
{
    // Stores through a volatile pointer count as observable, so the compiler cannot drop them as
    // dead even though the string is about to be freed or reassigned.
    for (char16_t& c : secret) *static_cast<volatile char16_t*>(&c) = 1;
}

CredentialsEntry::~CredentialsEntry()
{
    wipeSecret(password);
}

std::u16string processUserDomain()
{
    namespace security = platform::security;
    const security::OpenedToken opened = security::openProcessToken();
    // Any failure gives an empty domain, which leaves the field blank.
    if (opened.error != security::kErrorSuccess || !opened.token) return {};
    const security::AccountLookup account = security::lookupAccountSid(opened.token->user());
    if (account.error != security::kErrorSuccess) return {};
    return toUiText(QvNativeText::fromUTF8(account.domain));
}

std::u16string processUserName()
{
    QvString name;
    if (QvPlatform::getUserName(name, false).failed()) return {};
    return toUiText(name);
}

CredentialsDialog::CredentialsDialog(bool withDomain, std::shared_ptr<CredentialsEntry> entry,
                                     std::shared_ptr<PendingPrompt> pending)
    : ui::ModalDialog(withDomain ? kCredentialsNtlmDialog : kCredentialsDialog),
      _withDomain(withDomain),
      _entry(std::move(entry)),
      _pending(std::move(pending))
{
    _pending->dialog = this;
}

CredentialsDialog::~CredentialsDialog()
{
    _pending->dialog = nullptr;
}

void CredentialsDialog::onInit()
{
    if (_withDomain && _entry->domain.empty()) _entry->domain = processUserDomain();
    if (_entry->user.empty()) _entry->user = processUserName();
    ui::DialogWindow& w = window();
    w.setText(kPromptText, _entry->prompt);
    if (_withDomain) w.setText(kDomainEdit, _entry->domain);
    w.setText(kUserEdit, _entry->user);
    w.setText(kPasswordEdit, _entry->password);
    // Focus goes to the password field when a user name is already known.
    w.setFocus(_entry->user.empty() ? kUserEdit : kPasswordEdit);
}

void CredentialsDialog::onCommand(int controlId, ui::CommandCode code)
{
    if (controlId == ui::kIdOk) {
        const ui::DialogWindow& w = window();
        if (_withDomain) _entry->domain = w.text(kDomainEdit);
        _entry->user = w.text(kUserEdit);
        // The old password is wiped before the new text replaces it, so the old buffer keeps no
        // copy.
        wipeSecret(_entry->password);
        _entry->password = w.text(kPasswordEdit);
    }
    ui::ModalDialog::onCommand(controlId, code);
}
