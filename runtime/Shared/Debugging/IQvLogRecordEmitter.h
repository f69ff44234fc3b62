#pragma once
// Where finished records go once the repeat filter has let them through: the
// logger stamps the time and hands them to the cache and the forwarder.

#include "runtime/Shared/Code/QvTypes.h"

class IQvLogRecordEmitter
{
public:
    virtual ~IQvLogRecordEmitter() = default;

    virtual void emitRecord(int32 level, const QvChar* process, const QvChar* thread, const QvChar* function,
                            const QvChar* component, const QvChar* message) = 0;
};
