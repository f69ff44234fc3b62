#pragma once
// An event: manual reset (stays set until reset, releases every waiter) or
// auto reset (a satisfied wait resets it, releasing one waiter per set).
// A named event that already exists is opened: the handle is valid and the
// creation status is eExists.

#include "runtime/Shared/Threads/QvSync.h"

class QvEvent : public QvSync
{
public:
    // manualReset: 1 manual, anything else auto. The event starts not set.
    // A failure to create it is logged at level 2 and leaves a null handle;
    // getCreationStatus tells what happened.
    QvEvent(const QvChar* name, int32 manualReset, int32 scope = 0, int32 securitySelector = 0);
    ~QvEvent() override;

    // eNoError; ePreconditionFailed on a null handle.
    QvResult set();
    QvResult reset();
    // eNoError when set (an auto-reset event is then reset), eTimeout, the Win32
    // error result of "WaitForSingleObject", ePreconditionFailed on a null handle.
    QvResult wait(uint32 ms);
    // eYes when set, else eNo. Consumes the signal of an auto-reset event.
    QvResult isSet();
    // Closes the handle early; eNotInitialized when there is none.
    QvResult close();

    // eNoError, eExists (an existing event was opened), or the mapped Win32
    // error of the failed creation.
    const QvResult& getCreationStatus() const { return _creationStatus; }
    bool isManualReset() const { return _manualReset; }

private:
    QvResult _creationStatus;
    const bool _manualReset;
};
