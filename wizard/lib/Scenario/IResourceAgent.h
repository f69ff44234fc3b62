#pragma once
// An agent as the resource semaphore sees it: the units it wants, and the call
// that hands them over.

#include "runtime/Shared/Code/QvTypes.h"

class IResourceAgent
{
public:
    virtual ~IResourceAgent() = default;
    // Units wanted now; 0 means "not ready, pass me over".
    virtual int32 getResourceCost() = 0;
    // Offers the units: true when the agent took them.
    virtual bool run(int32 units) = 0;
};

// The semaphore's listener: told before a grant pass is posted and after it ran.
class IGrantListener
{
public:
    virtual ~IGrantListener() = default;
    virtual void grantPending() = 0;
    virtual void grantDone() = 0;
};
