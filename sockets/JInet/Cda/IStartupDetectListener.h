#pragma once
// The owner of a startup detector, told once that the candidate (if any) went to
// the detector's sink.

namespace sockets::jinet {

class IStartupDetectListener
{
public:
    virtual ~IStartupDetectListener() = default;
    virtual void startupDetectFinished() = 0;
};

} // namespace sockets::jinet
