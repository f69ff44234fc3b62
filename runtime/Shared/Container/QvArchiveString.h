#pragma once
// The payload of a string value: a QvString whose buffer lives in the allocator of
// the tree that holds it. Copying goes through qvCopyPayload, which reports a
// refused allocation instead of falling back to the heap.

#include "runtime/Shared/Strings/QvString.h"

class QvAllocator;

class QvArchiveString : public QvString
{
public:
    explicit QvArchiveString(QvAllocator* allocator) noexcept : QvString(allocator), _allocator(allocator) {}
    QvArchiveString(const QvArchiveString&) = delete;
    QvArchiveString& operator=(const QvArchiveString&) = delete;
    virtual ~QvArchiveString() = default;

    QvAllocator* getAllocator() const { return _allocator; }

private:
    QvAllocator* _allocator;
};
