#pragma once
// Hash and equality that key maps by what a descriptor names (its own hash and
// equals), not by the pointer.

#include <cstddef>

#include "comm/io/device/DeviceDescriptor.h"

namespace comm::io::device {

struct DescriptorKeyHash
{
    std::size_t operator()(const DescriptorPtr& key) const { return key->hash(); }
};

struct DescriptorKeyEqual
{
    bool operator()(const DescriptorPtr& a, const DescriptorPtr& b) const { return a->equals(*b); }
};

} // namespace comm::io::device
