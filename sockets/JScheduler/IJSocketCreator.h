#pragma once
// Makes the sockets of one kind (TCP or UDP) with the options and I/O monitor that
// the library configuration chose; the configuration hands creators out.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jscheduler {

class JSocket;

class IJSocketCreator
{
public:
    virtual ~IJSocketCreator() = default;
    // A new open, non-blocking socket of the address family (2 IPv4, 23 IPv6);
    // empty when the socket could not be opened.
    virtual std::shared_ptr<JSocket> createSocket(int32 family) = 0;
};

} // namespace sockets::jscheduler
