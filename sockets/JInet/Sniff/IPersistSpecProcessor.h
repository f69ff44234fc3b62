#pragma once
// Visits the stored connection records that a walk of the registry finds.

namespace sockets::jinet {

struct JStoredSpecRecord;

class IPersistSpecProcessor
{
public:
    virtual ~IPersistSpecProcessor() = default;
    // Called once per matching record, in the order of the walk.
    virtual void process(const JStoredSpecRecord& record) = 0;
};

} // namespace sockets::jinet
