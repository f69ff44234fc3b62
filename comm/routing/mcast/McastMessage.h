#pragma once
// The multicast messages and their common header. Every message begins with
//   type (1) · flags (1) · id (4) · stream (4) · stamp (8) · [extra (8)]
// in big-endian order; flags bit 0 says extra follows (set exactly when extra is
// not 0), bits 1 and 2 say which body parts follow (each kind decides).

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

class QvMemReader;
class QvMemWriter;

namespace comm::routing::mcast {

enum class McastType : uint8
{
    kEpoch = 1,
    kEpochDelta = 2,
    kPacket = 3,
};

inline constexpr uint8 kFlagExtra = 0x01;
inline constexpr uint8 kFlagFirstPart = 0x02;
inline constexpr uint8 kFlagSecondPart = 0x04;

class McastMessage
{
public:
    virtual ~McastMessage() = default;

    virtual uint8 type() const = 0;
    uint32 stream() const { return streamId; }
    virtual bool isEpoch() const { return false; }
    bool hasExtra() const { return extra != 0; }

    virtual int32 write(QvMemWriter& writer) const = 0;
    // eBadProtocol when the header's type is not this object's; reader
    // failures (eEnd) pass through.
    virtual int32 read(QvMemReader& reader) = 0;

    // The epoch number for epochs and deltas, the sequence number for packets.
    uint32 id = 0;
    uint32 streamId = 0;
    uint64 stamp = 0;
    // 0: absent.
    uint64 extra = 0;

protected:
    // bodyFlags carries bits 1 and 2; bit 0 follows extra.
    int32 writeHeader(QvMemWriter& writer, uint8 bodyFlags) const;
    // Answers the header's flags in bodyFlags.
    int32 readHeader(QvMemReader& reader, uint8& flags);
};

using McastMessagePtr = std::shared_ptr<McastMessage>;

// A data item keyed by its sequence number (id); only the header travels here,
// the payload belongs to the stream's user.
class McastPacket final : public McastMessage
{
public:
    uint8 type() const override { return static_cast<uint8>(McastType::kPacket); }
    int32 write(QvMemWriter& writer) const override { return writeHeader(writer, 0); }
    int32 read(QvMemReader& reader) override;
};

} // namespace comm::routing::mcast
