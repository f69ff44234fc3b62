/*
 * Bridges credential requests from test threads to modal dialogs on the UI thread. Each prompt
 * registers a PendingPrompt in a mutex-guarded set and blocks in runBlockingDialog. It copies the
 * answer into the record only on OK. Cancelling marks every registered prompt and ends any dialog
 * still open.
 */
#include "wizard/app/credentials/WinCredentialsUI.h"

#include "sockets/JInet/Auth/JUserCredentials.h"
#include "wizard/app/credentials/CredentialsDialog.h"
#include "wizard/app/resources/WizardText.h"
#include "wizard/app/ui/UiLoop.h"

namespace {

void assign(QvString& target, const std::u16string& text)
{
    target = text;
}

QvResult canceled(const char* file, int32 line, const char* function)
{
    QvResult result(QvError::eNoError);
    QvResult::appendResult(result, QvResult(QvError::eUserCanceled, u"WinCredentialsUI"), file, line, function);
    return result;
}

}  // namespace

QvResult WinCredentialsUI::promptCredentials(const QvString& scheme, const QvString& promptText,
                                             sockets::jinet::JUserCredentials& record)
{
    const std::shared_ptr<ui::UiLoop> loop = _loop.lock();
    if (!loop || _closed) return canceled(QV_LOCATION);
    const bool withDomain = scheme == u"NTLM";
    auto entry = std::make_shared<CredentialsEntry>();
    entry->prompt = toUiText(promptText);
    entry->domain = toUiText(record.getFirst());
    entry->user = toUiText(record.getSecond());
    entry->password = toUiText(record.getThird());
    auto pending = std::make_shared<PendingPrompt>();
    {
        std::lock_guard guard(_mutex);
        // The prompt is registered before the dialog is requested, so a cancelPrompt arriving
        // meanwhile still marks it.
        _pending.insert(pending);
    }

    const int answer = loop->runBlockingDialog([this, withDomain, entry, pending]() -> std::unique_ptr<ui::ModalDialog> {
        {
            std::lock_guard guard(_mutex);
            // The check happens under the lock, so a prompt cancelled between registration and
            // this point gets no dialog at all.
            if (pending->cancelled || _closed) return nullptr;
        }
        return std::make_unique<CredentialsDialog>(withDomain, entry, pending);
    });
    {
        std::lock_guard guard(_mutex);
        _pending.erase(pending);
    }
    if (answer != ui::kIdOk) return canceled(QV_LOCATION);
    if (withDomain) assign(record.getFirst(), entry->domain);
    assign(record.getSecond(), entry->user);
    assign(record.getThird(), entry->password);
    return QvResult(QvError::eNoError);
}

void WinCredentialsUI::_cancelPending()
{
    // The prompts are copied out so the mutex is not held while their dialogs are ended.
    std::vector<std::shared_ptr<PendingPrompt>> open;
    {
        std::lock_guard guard(_mutex);
        for (const auto& pending : _pending) {
            pending->cancelled = true;
            open.push_back(pending);
        }
    }
    for (const auto& pending : open)
        if (pending->dialog && !pending->dialog->ended()) pending->dialog->endDialog(ui::kIdCancel);
}

QvResult WinCredentialsUI::cancelPrompt()
{
    const std::shared_ptr<ui::UiLoop> loop = _loop.lock();
    if (!loop) return QvResult(QvError::eNoError);
    if (loop->isUiThread()) {
        _cancelPending();
    } else {
        // Off the UI thread the cancel is posted to the loop. The weak pointer makes the posted
        // call do nothing if this object has gone by then.
        loop->invoke([weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->_cancelPending();
        });
    }
    return QvResult(QvError::eNoError);
}

void WinCredentialsUI::closeForGood()
{
    // The flag is set first, so a prompt whose dialog has not been made yet sees it and returns
    // cancelled.
    _closed = true;
    _cancelPending();
}
