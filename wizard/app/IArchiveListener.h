#pragma once
// Told by the report archive runner whether the report archive was written.

class IArchiveListener
{
public:
    virtual ~IArchiveListener() = default;

    // Called once on the runner's thread, unless the listener is gone by then.
    virtual void archiveDone(bool succeeded) = 0;
};
