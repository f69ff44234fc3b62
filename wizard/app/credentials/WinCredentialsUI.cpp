#include "wizard/app/credentials/WinCredentialsUI.h"

#include "sockets/JInet/Auth/JUserCredentials.h"
#include "wizard/app/credentials/CredentialsDialog.h"
#include "wizard/app/ui/UiLoop.h"

namespace {

std::u16string textOf(const QvString& text)
{
    return std::u16string(text.getText(), text.getLength());
}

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
    entry->prompt = textOf(promptText);
    entry->domain = textOf(record.getFirst());
    entry->user = textOf(record.getSecond());
    entry->password = textOf(record.getThird());

    const int answer = loop->runBlockingDialog(
        [withDomain, entry]() -> std::unique_ptr<ui::ModalDialog> {
            return std::make_unique<CredentialsDialog>(withDomain, entry);
        });
    if (answer != ui::kIdOk) return canceled(QV_LOCATION);
    if (withDomain) assign(record.getFirst(), entry->domain);
    assign(record.getSecond(), entry->user);
    assign(record.getThird(), entry->password);
    return QvResult(QvError::eNoError);
}

QvResult WinCredentialsUI::cancelPrompt()
{
    const std::shared_ptr<ui::UiLoop> loop = _loop.lock();
    if (!loop) return QvResult(QvError::eNoError);
    if (loop->isUiThread()) loop->cancelAll();
    else loop->invoke([weak = _loop] {
        if (const auto alive = weak.lock()) alive->cancelAll();
    });
    return QvResult(QvError::eNoError);
}

void WinCredentialsUI::closeForGood()
{
    _closed = true;
    if (const std::shared_ptr<ui::UiLoop> loop = _loop.lock()) loop->cancelAll();
}
