#include "sockets/JScheduler/JSocket.h"

namespace sockets::jscheduler {

void JSocket::confirmPendingConnect()
{
    _connectPending = false;
}

} // namespace sockets::jscheduler
