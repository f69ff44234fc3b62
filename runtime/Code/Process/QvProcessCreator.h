#pragma once
// Starts a process on behalf of the process manager, as one kind of user:
// QvPlainProcessCreator (the calling user), QvLoggedOnUserProcessCreator and
// QvSessionProcessCreator (another user or session).

#include "platform/process/ProcessLauncher.h"
#include "runtime/Code/Process/QvProcessCreation.h"
#include "runtime/Shared/Code/QvResult.h"

class QvProcessCreator
{
public:
    QvProcessCreator() = default;
    virtual ~QvProcessCreator() = default;
    QvProcessCreator(const QvProcessCreator&) = delete;
    QvProcessCreator& operator=(const QvProcessCreator&) = delete;

    // Starts the process; on success `created` holds its handle, its
    // primary-thread gate and its id. On failure `created` is left alone.
    virtual QvResult createProcess(const QvProcessCreation& creation, platform::process::CreatedProcess& created) = 0;
};
