#pragma once
// Reads a whole response body into the caller's store: chunked (trailers to the
// trailer listener), of announced length, or until the peer closes. The store grows
// geometrically up to 1 MiB.
//
// Failures: eTooMany (2011) "HTTP response body too big" when a chunked or until-close
// body reaches 1 MiB or an announced length exceeds it (nothing sized for it); eHTTPError
// (4004) with "Failed to read HTTP response body from the socket" after a read or
// decoding failure, and when the connection ends before the announced length. The
// store then holds the bytes received.

#include "runtime/Shared/Memory/QvMemStore.h"
#include "sockets/JHttp/JHttpStageReadBodyBase.h"

namespace sockets::jhttp {

class JHttpStageSyncReadBody final : public JHttpStageReadBodyBase
{
public:
    static constexpr uint32 kMaxBodySize = 1048576;

    // The store must outlive the stage.
    explicit JHttpStageSyncReadBody(QvMemStore& store) : _store(store) {}

    void onResponse(JHttpResponse& response) override;

    // The growth step for a store of `size` bytes with `used` filled (0: no growth).
    static uint32 growthStep(uint32 size, uint32 used);

protected:
    void readAvailable() override;

private:
    // Grows the store; false (after reporting) when it is full at the limit or cannot grow.
    bool _grow();
    void _readChunked();
    void _readKnownLength();
    void _readUntilClose();
    void _failRead(const QvResult& cause);

    QvMemStore& _store;
    uint32 _used = 0;
};

} // namespace sockets::jhttp
