#include "sockets/JInet/Auth/JUserCredentials.h"

namespace sockets::jinet {

JUserCredentials::JUserCredentials()
{
    _first.setSecure(true);
    _second.setSecure(true);
    _third.setSecure(true);
}

} // namespace sockets::jinet
