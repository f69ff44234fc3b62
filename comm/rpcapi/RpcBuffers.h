#pragma once
// The buffers of the RPC call objects: held by shared pointer, copied on the
// way in, and counted together against the size limits.

#include <memory>

#include "runtime/Shared/Memory/QvMemStore.h"

namespace comm::rpcapi {

// A copy of the block, or empty for null.
inline std::shared_ptr<QvMemStore> copyBuffer(const QvMemBlock* block)
{
    if (block == nullptr) return nullptr;
    auto copy = std::make_shared<QvMemStore>();
    copy->setData(block->getData(), block->getSize());
    return copy;
}

// The size of both buffers; a missing one counts 0.
inline int64 combinedSize(const std::shared_ptr<QvMemStore>& first, const std::shared_ptr<QvMemStore>& second)
{
    return (first ? int64{first->getSize()} : 0) + (second ? int64{second->getSize()} : 0);
}

} // namespace comm::rpcapi
