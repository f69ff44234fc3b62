/*
 * Forwards prompting and cancellation to the host's credentials acquirer. It reorders the record's
 * three texts to the acquirer's argument order, so the acquirer fills them in place.
 */
#include "sockets/JInet/Auth/JCredUiAdapter.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Auth/JUserCredentials.h"
#include "sockets/JInet/Interface/IJInetCredentialsAcquirer.h"

namespace sockets::jinet {

JCredUiAdapter::JCredUiAdapter(std::shared_ptr<IJInetCredentialsAcquirer> acquirer)
    : _acquirer(std::move(acquirer))
{
}

void JCredUiAdapter::prompt(QvResult& result, const QvChar* firstPrompt, const QvChar* secondPrompt,
                            JUserCredentials& credentials, uint8& flag)
{
    if (!_acquirer) {
        result = QvResult::errorReturned(QvError::eNotInitialized, QV_LOCATION);
        return;
    }
    // The record's getters are handed straight to the acquirer, which writes the entered texts
    // into the record itself; the result and flag are also set by the acquirer.
    _acquirer->acquireCredentials(result, firstPrompt, secondPrompt, credentials.getSecond(), credentials.getThird(),
                                  credentials.getFirst(), flag);
}

void JCredUiAdapter::cancel()
{
    if (_acquirer) {
        _acquirer->cancelAcquisition();
    }
}

} // namespace sockets::jinet
