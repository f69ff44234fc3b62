#pragma once
// Reads and drops at most a bound of response bytes (raw socket bytes: chunk framing
// is not interpreted), so that the connection can carry the next exchange. A bound of
// 0 takes the announced length (0 when none, which completes without reading).
// Failure: eHTTPError (4004) "Failed to read and discard HTTP response body from the
// socket" with the read's message.

#include "sockets/JHttp/JHttpStageReadBodyBase.h"

namespace sockets::jhttp {

class JHttpStageDiscardResponseBody final : public JHttpStageReadBodyBase
{
public:
    static constexpr uint32 kScratchSize = 4096;

    void setMaxDiscard(uint32 bytes) { _bytesLeft = bytes; }
    void start(jscheduler::IScheduler& scheduler) override;

protected:
    void readAvailable() override;

private:
    uint32 _bytesLeft = 0;
};

} // namespace sockets::jhttp
