#pragma once
// Told by a test runner how far its run is: the total of steps first, then the
// steps done as the agents end, then whether the run found a working connection.

#include "runtime/Shared/Code/QvTypes.h"

class ITestProgressListener
{
public:
    virtual ~ITestProgressListener() = default;

    virtual void setTotal(int32 steps) = 0;
    virtual void setDone(int32 steps) = 0;
    virtual void setFinished(bool succeeded) = 0;
};
