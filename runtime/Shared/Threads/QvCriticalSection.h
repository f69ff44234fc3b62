#pragma once
// A recursive lock for short sections inside one process (a Win32 critical
// section): the holder may enter again and must leave as often. Several callers
// call back into their own code while holding one.

#include <mutex>

#include "runtime/Shared/Code/QvResult.h"

class QvCriticalSection
{
public:
    QvCriticalSection() = default;
    QvCriticalSection(const QvCriticalSection&) = delete;
    QvCriticalSection& operator=(const QvCriticalSection&) = delete;

    // Both always answer eNoError. unlock must come from the holder.
    QvResult lock();
    QvResult unlock();

private:
    std::recursive_mutex _section;
};
