#pragma once
// A list of up to 64 QvSync objects to wait on together. A wait takes at most
// 63 objects, so a full group can be built but not waited on.

#include <array>

#include "runtime/Shared/Threads/QvSync.h"

class QvSyncGroup
{
public:
    static constexpr uint32 kCapacity = 64;

    QvSyncGroup() = default;
    QvSyncGroup(const QvSyncGroup&) = delete;
    QvSyncGroup& operator=(const QvSyncGroup&) = delete;

    // Appends the object (borrowed: it must outlive the group's waits) and
    // gives its index: eNoError, eNullPointer, eTooMany when 64 are held.
    QvResult add(QvSync* object, uint32* index);
    // QvSync::waitForMany over the entries, without message pumping;
    // eNotInitialized (3000) for an empty group.
    QvResult wait(uint32 ms, bool waitAll, uint32* index);

    uint32 getCount() const { return _count; }

private:
    uint32 _count = 0;
    std::array<QvSync*, kCapacity> _entries{};
};
