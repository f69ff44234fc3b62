#pragma once
// A stage that fetches a URL with an embedded redirect coordinator.

#include "sockets/JHttp/JHttpPreDataStageBase.h"
#include "sockets/JInet/Http/JHttpRedirectCoordinator.h"

namespace sockets::jinet {

// Holds the coordinator in a base listed first, so it is built before the stage base
// that takes it by reference.
struct JHttpRedirectCoordinatorHolder
{
    JHttpRedirectCoordinator redirectCoordinator;
};

class JHttpRedirectStage final : private JHttpRedirectCoordinatorHolder, public jhttp::JHttpPreDataStageBase
{
public:
    JHttpRedirectStage() : JHttpPreDataStageBase(redirectCoordinator) {}

    JHttpRedirectCoordinator& coordinator() { return redirectCoordinator; }
};

} // namespace sockets::jinet
