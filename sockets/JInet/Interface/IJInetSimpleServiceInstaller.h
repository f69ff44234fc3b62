#pragma once
// An installer that runs a list of services and installers in order (the default chain).

#include <memory>

#include "sockets/JInet/Interface/IJInetInstallableService.h"

namespace sockets::jinet {

class IJInetSimpleServiceInstaller : public IJInetInstallableService
{
public:
    // Adds a service to the list: a service with a non-zero id takes the place of the
    // first entry with the same id, anything else (installers) is appended. eNoError,
    // eNullPointer for an empty pointer.
    virtual int32 add(const std::shared_ptr<IJInetService>& service) = 0;
};

} // namespace sockets::jinet
