#pragma once
// The statistics records of an endpoint's io and the tree they are bound into:
// io/{tcp, udp, ipc}/{listening, device}, io/classifier/ssl (the record of
// io/crypto), io/jinet, io/crypto, io/http.

#include <memory>

#include "comm/io/crypto/CryptoStats.h"
#include "comm/io/device/DeviceStats.h"
#include "comm/io/device/ListeningDeviceStats.h"
#include "comm/io/stats/UriStats.h"
#include "comm/stats/IStatsNode.h"

namespace comm::io::stats {

struct DeviceClassStats
{
    std::shared_ptr<device::ListeningDeviceStats> listening;
    std::shared_ptr<device::DeviceStats> device;
    // The node of the device record, under which each device hangs its own.
    comm::stats::IStatsNode* deviceNode = nullptr;

    // "listening", "device".
    QvResult bind(comm::stats::IStatsNode& node);
    bool isComplete() const { return listening && device; }
};

struct IoStats
{
    DeviceClassStats tcp;
    DeviceClassStats udp;
    DeviceClassStats ipc;
    std::shared_ptr<crypto::CryptoStats> crypto;
    std::shared_ptr<stats::UriStats> http;
    // The "jinet" group, where the socket library's devices hang their records.
    comm::stats::IStatsNode* jinet = nullptr;

    // "tcp", "udp", "ipc", "classifier/ssl", "jinet", "crypto", "http".
    QvResult bind(comm::stats::IStatsNode& node);
    bool isComplete() const;
};

// The device node of the transport (1 UDP, else TCP) for a device's statistics
// provider, or null without one. The pointer only borrows the node: the
// statistics tree outlives the io services whose devices hang records in it.
std::shared_ptr<comm::stats::IStatsNode> deviceNodeOf(const IoStats& stats, uint32 transport);

} // namespace comm::io::stats
