#pragma once
// What a running test sequence tells its runner: steps done, then its end.

#include "runtime/Shared/Code/QvTypes.h"

class ITestSequenceListener
{
public:
    virtual ~ITestSequenceListener() = default;
    virtual void addSteps(int32 steps) = 0;
    virtual void handleFinished() = 0;
};
