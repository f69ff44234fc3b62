#pragma once
// The payload of a result value: a QvResult whose message lives in the allocator of
// the tree that holds it (code 0, level 0, no message after creation).

#include "runtime/Shared/Code/QvResult.h"

class QvAllocator;

class QvArchiveResult : public QvResult
{
public:
    explicit QvArchiveResult(QvAllocator* allocator) noexcept : QvResult(allocator), _allocator(allocator) {}
    QvArchiveResult(const QvArchiveResult&) = delete;
    QvArchiveResult& operator=(const QvArchiveResult&) = delete;
    virtual ~QvArchiveResult() = default;

    QvAllocator* getAllocator() const { return _allocator; }

private:
    QvAllocator* _allocator;
};
