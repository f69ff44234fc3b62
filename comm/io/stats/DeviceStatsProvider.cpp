/*
 * Attaches a per-device record under the parent node and counts each read and write twice, once in
 * that record and once in the parent's aggregate record. Both counts are stamped with one clock
 * reading, so both records see the same time.
 */
#include "comm/io/stats/DeviceStatsProvider.h"

#include "comm/time/PlatformTime.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::stats {

namespace {

void countRead(device::DeviceStats& stats, uint32 bytes, int64 nowMs)
{
    ++stats.reads;
    stats.bytesRead += bytes;
    stats.bytesIn.record(bytes);
    // The activity gets the time since the previous read; the stamp then moves on for the next
    // one.
    stats.readActivity.add(nowMs - stats.lastRead);
    stats.lastRead = nowMs;
}

void countWrite(device::DeviceStats& stats, uint32 bytes, int64 nowMs)
{
    ++stats.writes;
    stats.bytesWritten += bytes;
    stats.bytesOut.record(bytes);
    stats.writeActivity.add(nowMs - stats.lastWrite);
    stats.lastWrite = nowMs;
}

} // namespace

device::DeviceStats* DeviceStatsProvider::_aggregate() const
{
    // A parent whose value is not a DeviceStats counts as having no aggregate.
    return _parent ? dynamic_cast<device::DeviceStats*>(_parent->value()) : nullptr;
}

int32 DeviceStatsProvider::attach()
{
    if (_record) return QvError::eNoError;
    if (_deviceId < 0) return QvError::eVerifyFailed;
    if (!_aggregate()) return QvError::eNullPointer;
    _record = device::attachDeviceStats(*_parent, _deviceId);
    if (!_record) return QvError::eNoMemory;
    if (_listener) _listener(1);
    return QvError::eNoError;
}

void DeviceStatsProvider::detach()
{
    if (!_record) return;
    _parent->detachChild(QvString(_deviceId));
    _record.reset();
    if (_listener) _listener(0);
}

void DeviceStatsProvider::addRead(uint32 bytes)
{
    if (!_record) return;
    const int64 nowMs = time::nowMilliseconds();
    countRead(*_record, bytes, nowMs);
    // The aggregate is looked up on every call, so a parent that stops holding a DeviceStats only
    // stops the aggregate count, not the device's own.
    if (device::DeviceStats* aggregate = _aggregate()) countRead(*aggregate, bytes, nowMs);
}

void DeviceStatsProvider::addWrite(uint32 bytes)
{
    if (!_record) return;
    const int64 nowMs = time::nowMilliseconds();
    countWrite(*_record, bytes, nowMs);
    if (device::DeviceStats* aggregate = _aggregate()) countWrite(*aggregate, bytes, nowMs);
}

} // namespace comm::io::stats
