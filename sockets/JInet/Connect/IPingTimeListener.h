#pragma once
// Receives the time a wrapped connection stage took from its start to its
// success (the ping interceptor's measurement).

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

class IPingTimeListener
{
public:
    virtual ~IPingTimeListener() = default;
    // measurement is 1 for a stage's time; elapsedMs in milliseconds.
    virtual void onPingTime(uint32 measurement, uint64 elapsedMs) = 0;
};

} // namespace sockets::jinet
