#pragma once
// The statistics attachment of a device over the socket library: besides the
// device record, while attached, a JInet record of the connection named by the
// device id (decimal) below the JInet node. The socket adapter fills it once
// connected; the values stay with the provider, so that a record attached again
// (the io stack detaches and attaches when it is re-keyed) shows them too. Used
// on the device's thread.

#include <memory>

#include "comm/io/device/JInetDeviceStats.h"
#include "comm/io/stats/DeviceStatsProvider.h"

namespace comm::io::stats {

class JInetDeviceStatsProvider final : public DeviceStatsProvider
{
public:
    // The JInet node belongs to the statistics tree, which outlives the devices.
    JInetDeviceStatsProvider(int64 deviceId, std::shared_ptr<comm::stats::IStatsNode> parent,
                             comm::stats::IStatsNode* jinetNode)
        : DeviceStatsProvider(deviceId, std::move(parent)), _jinetNode(jinetNode)
    {
    }
    ~JInetDeviceStatsProvider() override { JInetDeviceStatsProvider::detach(); }

    // The device record's attach; then 2002 without the JInet node, 2004 when the
    // JInet record cannot be made (the device record is detached again). The
    // record shows the values last set (all zero before the first setStats).
    int32 attach() override;
    void detach() override;
    // Keeps the values and copies them into the attached record.
    void setStats(const device::JInetDeviceStats& record);

    const std::shared_ptr<device::JInetDeviceStats>& jinetRecord() const { return _jinetRecord; }

private:
    comm::stats::IStatsNode* _jinetNode;
    std::shared_ptr<device::JInetDeviceStats> _jinetRecord;
    device::JInetDeviceStats _values;
};

} // namespace comm::io::stats
