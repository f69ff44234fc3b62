#pragma once
// One showing of the credentials prompt, run on the store's pool thread without the
// store's lock: it asks the prompt for the key (the realm key, or the target key when
// the realm is empty and both keys are of one family) and tells the store what came
// of it. The task's result is the prompt's.

#include <memory>

#include "runtime/Shared/Threads/QvTask.h"
#include "sockets/JInet/Auth/JCredentialsKey.h"

namespace sockets::jinet {

class ICredentialsAcquisitionListener;
class ICredentialsUI;

class JAcquireCredentialsTask final : public QvTask
{
public:
    JAcquireCredentialsTask(const JCredentialsKey& key, const JCredentialsKey& fallbackKey,
                            std::shared_ptr<ICredentialsUI> prompt,
                            std::weak_ptr<ICredentialsAcquisitionListener> store);

    // The key the prompt shows.
    static const JCredentialsKey& keyToShow(const JCredentialsKey& key, const JCredentialsKey& fallbackKey);

    void run(QvResult& result, QvThread& thread) override;

private:
    const JCredentialsKey _key;
    const JCredentialsKey _fallbackKey;
    const std::shared_ptr<ICredentialsUI> _prompt;
    const std::weak_ptr<ICredentialsAcquisitionListener> _store;
};

} // namespace sockets::jinet
