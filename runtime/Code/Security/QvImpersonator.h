#pragma once
// Impersonates the logged-on user on the calling thread for a block: start,
// then stop or let the destructor stop. Start and stop on the same thread.

#include "runtime/Shared/Code/QvResult.h"

class QvImpersonator
{
public:
    // source: a QvWindowsSecurity::kSource... value.
    explicit QvImpersonator(int32 source);
    // Stops impersonating; warns when start was never called.
    ~QvImpersonator();
    QvImpersonator(const QvImpersonator&) = delete;
    QvImpersonator& operator=(const QvImpersonator&) = delete;

    // QvWindowsSecurity::impersonate's answer; eNoError when already
    // impersonating (logged at level 2).
    QvResult start();
    // Reverts when impersonating: eNoError, or the failure (logged as a warning).
    QvResult stop();

private:
    const int32 _source;
    bool _impersonating = false;
    bool _started = false;
};
