#pragma once
// Would start a process as the user logged on in this process's session
// (CreateProcessAsUserW with that user's token). A Linux process cannot take
// on another user's identity for a child without privileges this system does
// not use, and no logged-on user's token can be had (QvWindowsSecurity), so
// every creation answers eNotImplemented (2018).

#include "runtime/Code/Process/QvProcessCreator.h"

class QvLoggedOnUserProcessCreator : public QvProcessCreator
{
public:
    QvResult createProcess(const QvProcessCreation& creation, platform::process::CreatedProcess& created) override;
};
