#pragma once
// Starts a process as the calling user (CreateProcessW).

#include "runtime/Code/Process/QvProcessCreator.h"

class QvPlainProcessCreator : public QvProcessCreator
{
public:
    // Failures are the Win32 error result of "CreateProcess"; for a missing
    // program or folder (Win32 errors 2 and 3) the line
    // "program path: "<application name>"" follows. The child inherits only
    // the standard descriptors, whatever inheritHandles says.
    QvResult createProcess(const QvProcessCreation& creation, platform::process::CreatedProcess& created) override;
};
