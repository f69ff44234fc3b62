#pragma once
// The statistics attachment of one device: while attached, a DeviceStats record
// named by the device id (decimal) below a parent node whose own DeviceStats
// record is the aggregate of all its devices; every read and write is counted
// in both. A listener hears 1 on attach and 0 on detach. Used on the device's
// thread.

#include <functional>
#include <memory>

#include "comm/io/device/DeviceStats.h"
#include "comm/stats/IStatsNode.h"

namespace comm::io::stats {

class DeviceStatsProvider
{
public:
    using Listener = std::function<void(int32 attached)>;

    DeviceStatsProvider(int64 deviceId, std::shared_ptr<comm::stats::IStatsNode> parent, Listener listener = {})
        : _deviceId(deviceId), _parent(std::move(parent)), _listener(std::move(listener))
    {
    }
    virtual ~DeviceStatsProvider() { DeviceStatsProvider::detach(); }
    DeviceStatsProvider(const DeviceStatsProvider&) = delete;
    DeviceStatsProvider& operator=(const DeviceStatsProvider&) = delete;

    bool isAttached() const { return _record != nullptr; }
    // 2000 when attached already; 2022 for a negative id; 2002 without a parent
    // or its aggregate record; 2004 when the record cannot be made; else the
    // record is attached under the parent and the listener hears 1.
    virtual int32 attach();
    // When attached: removes the record from the parent, listener hears 0.
    virtual void detach();
    void addRead(uint32 bytes);
    void addWrite(uint32 bytes);

    int64 deviceId() const { return _deviceId; }
    const std::shared_ptr<device::DeviceStats>& record() const { return _record; }

private:
    device::DeviceStats* _aggregate() const;

    int64 _deviceId;
    std::shared_ptr<device::DeviceStats> _record;
    std::shared_ptr<comm::stats::IStatsNode> _parent;
    Listener _listener;
};

} // namespace comm::io::stats
