/*
 * Shows the credentials prompt once on a pool thread and routes the outcome to the store. The
 * constructor copies both keys, holds the prompt strongly and holds the store weakly. run picks
 * the key to display and calls the prompt. It then maps eNoError to onAcquired, eUserCanceled to
 * onCancelled and any other code to onFailed.
 */
#include "sockets/JInet/Auth/JAcquireCredentialsTask.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "sockets/JInet/Auth/ICredentialsAcquisitionListener.h"
#include "sockets/JInet/Auth/ICredentialsUI.h"
#include "sockets/JInet/Auth/JUserCredentials.h"

namespace sockets::jinet {
namespace {

constexpr const QvChar* kRunFunction = u"sockets::jinet::JAcquireCredentialsTask::run()";

} // namespace

JAcquireCredentialsTask::JAcquireCredentialsTask(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                                                 std::shared_ptr<ICredentialsUI> prompt,
                                                 std::weak_ptr<ICredentialsAcquisitionListener> store)
    : QvTask(u"JAcquireCredentialsTask", 0),
      _key(key),
      _fallbackKey(fallbackKey),
      _prompt(std::move(prompt)),
      _store(std::move(store))
{
}

const JCredentialsKey& JAcquireCredentialsTask::keyToShow(const JCredentialsKey& key,
                                                          const JCredentialsKey& fallbackKey)
{
    // Example: key ("Basic", empty realm) with fallback ("Basic", proxy target) shows the
    // fallback. A non-empty realm, or differing families, keeps the key.
    const bool realmless = key.second.getLength() == 0 && key.scheme == fallbackKey.scheme;
    return realmless ? fallbackKey : key;
}

void JAcquireCredentialsTask::run(QvResult& result, QvThread&)
{
    QvDebug::logMessage(1, kRunFunction, nullptr, u"Displaying proxy credentials dialog");
    const JCredentialsKey& shown = keyToShow(_key, _fallbackKey);
    JUserCredentials credentials;
    // The prompt's flag byte; any non-zero value is passed on as persist.
    uint8 persist = 0;
    // Reset so the prompt starts from success; whatever it leaves becomes the task's result.
    result = QvResult(QvError::eNoError);
    _prompt->prompt(result, shown.scheme.getText(), shown.second.getText(), credentials, persist);

    // Locked once, after the prompt returns; if the store is gone, the outcome is only logged.
    const std::shared_ptr<ICredentialsAcquisitionListener> store = _store.lock();
    if (result.getCode() == QvError::eNoError) {
        QvDebug::logMessage(1, kRunFunction, nullptr, u"Proxy credentials acquired");
        if (store) store->onAcquired(_key, _fallbackKey, credentials, persist != 0);
    } else if (result.getCode() == QvError::eUserCanceled) {
        QvDebug::logMessage(1, kRunFunction, nullptr, u"Proxy credentials cancelled");
        if (store) store->onCancelled(_key, _fallbackKey);
    } else {
        result.logWithText(1, u"Proxy credentials failed");
        if (store) store->onFailed(_key, _fallbackKey, result);
    }
}

} // namespace sockets::jinet
