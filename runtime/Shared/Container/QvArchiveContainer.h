#pragma once
// The payload of a nested-container value and the element of container sequences:
// a container over the tree's allocator, which it never owns. It is a QvContainer in
// every respect (type name, type identity, order); only its lifetime is the tree's.

#include "runtime/Shared/Container/QvContainer.h"

class QvArchiveContainer : public QvContainer
{
public:
    explicit QvArchiveContainer(QvAllocator* allocator) noexcept : QvContainer(allocator) {}
    QvArchiveContainer(const QvArchiveContainer&) = delete;
    QvArchiveContainer& operator=(const QvArchiveContainer&) = delete;
    ~QvArchiveContainer() override = default;
};
