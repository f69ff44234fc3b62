#pragma once
// Where the startup detector finds the one known record, and the source bit its
// candidate's history carries.

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

struct JStoredSpecRecord;

class IStartupDetectSource
{
public:
    virtual ~IStartupDetectSource() = default;
    // False when there is no valid record.
    virtual bool load(JStoredSpecRecord& record) = 0;
    virtual uint32 getHistoryBits() const = 0;
};

} // namespace sockets::jinet
