#pragma once
// The descriptor of a device (kind 0): its 64-bit id, with the text, hash and
// equality the io registry files devices by. Schedules compare descriptors by
// identity; a device hands one and the same descriptor object to all its tasks.

#include <memory>

#include "comm/stack/IDeviceDescriptor.h"
#include "runtime/Shared/Strings/QvString.h"

namespace comm::io::device {

class DeviceDescriptor : public IDeviceDescriptor
{
public:
    static constexpr int32 kDeviceKind = 0;
    static constexpr int32 kTextLimit = 64;

    explicit DeviceDescriptor(int64 id) : _id(id) {}

    virtual int32 kind() const { return kDeviceKind; }
    int64 id() const { return _id; }
    // "id(%I64d)", at most 64 characters.
    virtual QvString text() const;
    // The id's low 32 bits.
    virtual uint32 hash() const { return static_cast<uint32>(static_cast<uint64>(_id) & 0xFFFFFFFFu); }
    // Another descriptor of the same kind with the same id.
    virtual bool equals(const DeviceDescriptor& other) const { return other.kind() == kind() && other.id() == _id; }

private:
    int64 _id;
};

using DescriptorPtr = std::shared_ptr<DeviceDescriptor>;

} // namespace comm::io::device
