#pragma once
// The payload of a byte-block value: a QvMemBlock whose bytes live in the allocator
// of the tree that holds it.

#include "runtime/Shared/Memory/QvMemBlock.h"

class QvAllocator;

class QvArchiveMemBlock : public QvMemBlock
{
public:
    explicit QvArchiveMemBlock(QvAllocator* allocator) noexcept : QvMemBlock(allocator) {}
    QvArchiveMemBlock(const QvArchiveMemBlock&) = delete;
    QvArchiveMemBlock& operator=(const QvArchiveMemBlock&) = delete;
    ~QvArchiveMemBlock() override = default;
};
