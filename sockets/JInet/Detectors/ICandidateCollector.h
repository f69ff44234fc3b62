#pragma once
// Hears how a connection detector's run ended, on the scheduler thread that runs it:
// found (its record and JSpecExtra hold the candidate) or failed. A cancelled detector
// reports nothing.

namespace sockets::jinet {

class JConnectDetectorBase;

class ICandidateCollector
{
public:
    virtual ~ICandidateCollector() = default;
    virtual void detectorSucceeded(JConnectDetectorBase& detector) = 0;
    virtual void detectorFailed(JConnectDetectorBase& detector) = 0;
};

} // namespace sockets::jinet
