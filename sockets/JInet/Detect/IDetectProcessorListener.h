#pragma once
// The owner of a detect processor, told once, on the scheduler thread, that detection
// finished and the found candidates went to the record collector.

namespace sockets::jinet {

class IDetectProcessorListener
{
public:
    virtual ~IDetectProcessorListener() = default;
    virtual void detectionFinished() = 0;
};

} // namespace sockets::jinet
