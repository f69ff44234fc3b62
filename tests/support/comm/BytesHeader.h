#pragma once
// A header of given bytes, for tests: writes them and reads back as many.

#include <vector>

#include "comm/stack/IHeader.h"

namespace qvtest {

class BytesHeader final : public comm::stack::IHeader
{
public:
    explicit BytesHeader(std::vector<uint8> headerBytes) : bytes(std::move(headerBytes)) {}

    int32 write(QvMemWriter& writer) const override;
    // Reads bytes.size() bytes into bytes.
    int32 read(QvMemReader& reader) override;
    int32 clone(std::shared_ptr<comm::stack::IHeader>& out) const override;

    std::vector<uint8> bytes;
};

} // namespace qvtest
