#pragma once
// Closes a credentials prompt that is showing, from the store's pool (the prompt's
// own thread is busy showing it).

#include <memory>

#include "runtime/Shared/Threads/QvTask.h"

namespace sockets::jinet {

class ICredentialsUI;

class JCancelAcquisitionTask final : public QvTask
{
public:
    explicit JCancelAcquisitionTask(std::shared_ptr<ICredentialsUI> prompt);

    void run(QvResult& result, QvThread& thread) override;

private:
    const std::shared_ptr<ICredentialsUI> _prompt;
};

} // namespace sockets::jinet
