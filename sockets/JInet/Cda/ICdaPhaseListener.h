#pragma once
// The owner of a detection phase, told once when the phase is over (whatever it
// found: the result collector tells).

namespace sockets::jinet {

class ICdaPhaseListener
{
public:
    virtual ~ICdaPhaseListener() = default;
    virtual void phaseFinished() = 0;
};

} // namespace sockets::jinet
