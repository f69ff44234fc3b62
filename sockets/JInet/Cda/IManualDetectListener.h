#pragma once
// The owner of a manual detector, told once when the manual candidates went to
// its sink.

namespace sockets::jinet {

class IManualDetectListener
{
public:
    virtual ~IManualDetectListener() = default;
    virtual void manualDetectFinished() = 0;
};

} // namespace sockets::jinet
