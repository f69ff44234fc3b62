/*
 * Bridges the socket library's credentials request to a prompt object that may be set or replaced
 * at any time. Each request copies the prompt pointer under the lock and then works only with that
 * copy, so a replacement made mid-request does not affect it. The copy also keeps the old prompt
 * alive until the request returns. acquireCredentials asks the prompt for a record and copies its
 * three texts out. cancelAcquisition forwards to whichever prompt is set at that moment.
 */
#include "wizard/lib/Impl/WizCredentialsAcquirer.h"

#include "sockets/JInet/Auth/JUserCredentials.h"
#include "sockets/JInet/Interface/JInetServiceIds.h"
#include "wizard/lib/Impl/IWizCredentialUI.h"

void WizCredentialsAcquirer::setCredentialUI(std::shared_ptr<IWizCredentialUI> ui)
{
    std::lock_guard guard(_lock);
    _ui = std::move(ui);
}

std::shared_ptr<IWizCredentialUI> WizCredentialsAcquirer::_getUI()
{
    std::lock_guard guard(_lock);
    return _ui;
}

int32 WizCredentialsAcquirer::getServiceId() const
{
    return sockets::jinet::JInetServiceId::eCredentialsPrompt;
}

void WizCredentialsAcquirer::acquireCredentials(QvResult& result, const QvChar* firstPrompt,
                                                const QvChar* secondPrompt, QvString& secondText,
                                                QvString& thirdText, QvString& firstText, uint8& flag)
{
    // The prompt is called outside the lock, so a prompt that waits on the user never blocks
    // setCredentialUI or cancelAcquisition.
    const std::shared_ptr<IWizCredentialUI> ui = _getUI();
    if (!ui) {
        result = QvResult::makeError(QvError::eNotInitialized, u"Wizard credential UI not installed", QV_LOCATION);
        return;
    }
    sockets::jinet::JUserCredentials record;
    // A null prompt text is passed to the prompt as an empty string.
    const QvResult prompted = ui->promptCredentials(QvString(firstPrompt ? firstPrompt : u""),
                                                    QvString(secondPrompt ? secondPrompt : u""), record);
    // On failure the three texts and the flag keep whatever the caller passed in.
    if (prompted.failed()) {
        result = QvResult::errorReturned(prompted, QV_LOCATION);
        return;
    }
    secondText = record.getSecond();
    thirdText = record.getThird();
    firstText = record.getFirst();
    // The flag is always cleared on success.
    flag = 0;
    result = QvResult(QvError::eNoError);
}

void WizCredentialsAcquirer::cancelAcquisition()
{
    if (const std::shared_ptr<IWizCredentialUI> ui = _getUI()) ui->cancelPrompt();
}
