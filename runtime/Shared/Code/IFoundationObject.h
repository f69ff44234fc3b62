#pragma once
// The common base of the objects that the plugin framework, the test library and
// the communication platform's RPC adaptors hand around by interface. Each object
// takes a process-wide id when it is made: the counter starts at -1 and every new
// object decrements it atomically and keeps the new value, so the first object of
// a process is -2, the next -3, and no two objects ever share an id, whichever
// threads make them.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

class IFoundationObject
{
public:
    IFoundationObject();
    virtual ~IFoundationObject();
    IFoundationObject(const IFoundationObject&) = delete;
    IFoundationObject& operator=(const IFoundationObject&) = delete;

    // False: every object here lives in this process.
    virtual bool isProxy() const;
    // QvStatus::eYes (1001): the object is alive and usable.
    virtual QvResult check() const;
    // The id taken at construction.
    virtual int32 getObjectId() const;
    // The id of the current process.
    virtual uint32 getProcessId() const;
    // A slot kept for compatibility with the interface layout; answers 0.
    virtual int32 getReserved() const;

    // Decrements the process-wide counter and answers the new value.
    static int32 takeNextObjectId();

private:
    const int32 _objectId;
};
