#pragma once
// Reads and drops at most a bound of response bytes, so that the connection can carry
// the next exchange. A bound of 0 takes the announced length (0 when none, which
// completes without reading). Raw socket bytes are dropped, unless the response it
// heard (onResponse) is chunked: then the chunked body is decoded to its end, its
// decoded bytes held to the bound (0: JHttpStageSyncReadBody::kMaxBodySize).
// Failure: eHTTPError (4004) "Failed to read and discard HTTP response body from the
// socket" with the read's message (eTooMany "HTTP response body too big" for a chunked
// body past the bound).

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
    void _discardChunked();

    uint32 _bytesLeft = 0;
};

} // namespace sockets::jhttp
