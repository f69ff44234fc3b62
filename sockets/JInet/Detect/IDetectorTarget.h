#pragma once
// Where the detect processor puts the detectors it makes.

#include <memory>

namespace sockets::jinet {

class JConnectDetectorBase;

class IDetectorTarget
{
public:
    virtual ~IDetectorTarget() = default;
    virtual void addDetector(std::shared_ptr<JConnectDetectorBase> detector) = 0;
};

} // namespace sockets::jinet
