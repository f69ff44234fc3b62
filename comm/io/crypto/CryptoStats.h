#pragma once
// The statistics of the crypto handlers: handshakes in progress and rejected,
// connections and resumptions, and connections per protocol version.

#include "comm/stats/IStats.h"

namespace comm::io::crypto {

class CryptoStats : public comm::stats::IStats
{
public:
    // "ongoing", "rejected", "connections", "resumptions", "sslv2", "sslv3",
    // "tlsv1_0", "tlsv1_1", "tlsv1_2", "unknown", "fakessl".
    void collect(collect::CollectItems& items, const collect::CollectOptions& options) const override;
    void merge(const CryptoStats& other);
    void reset() { *this = CryptoStats(); }

    uint64 ongoing = 0;
    uint64 rejected = 0;
    uint64 connections = 0;
    uint64 resumptions = 0;
    uint64 sslv2 = 0;
    uint64 sslv3 = 0;
    uint64 tlsv1_0 = 0;
    uint64 tlsv1_1 = 0;
    uint64 tlsv1_2 = 0;
    uint64 unknown = 0;
    uint64 fakessl = 0;
};

} // namespace comm::io::crypto
