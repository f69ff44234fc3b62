#pragma once
// Replays bytes that were read ahead before the filters above it existed (for
// example the first bytes behind a proxy's answer): its reads hand out those
// bytes first and only then read from the next filter. Everything else passes.

#include <vector>

#include "sockets/JScheduler/JSocketFilter.h"

namespace sockets::jscheduler {

class JSocketBufferingFilter final : public JSocketFilter
{
public:
    explicit JSocketBufferingFilter(std::vector<uint8> heldBytes) : _heldBytes(std::move(heldBytes)) {}

    // While bytes are held: as many as fit, eNoError, without reading below.
    QvResult read(uint8* buffer, uint32 length, uint32& count) override;

private:
    std::vector<uint8> _heldBytes;
};

} // namespace sockets::jscheduler
