/*
 * Layers the JInet record over the device record. Attach makes the device record first and then
 * the JInet record, and undoes the first when the second fails. Detach removes them in the same
 * order.
 */
#include "comm/io/stats/JInetDeviceStatsProvider.h"

#include "comm/collect/NoThrowMake.h"
#include "comm/stats/StatsTree.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::stats {

int32 JInetDeviceStatsProvider::attach()
{
    if (_jinetRecord)
        return QvError::eNoError;
    int32 code = DeviceStatsProvider::attach();
    if (qvFailed(code))
        return code;
    // Built from the kept values, so a record attached again shows the values of the last
    // setStats.
    auto record = collect::makeSharedNoThrow<device::JInetDeviceStats>(_values);
    using RecordNode = comm::stats::StatsNode<device::JInetDeviceStats>;
    std::unique_ptr<RecordNode> node;
    if (record)
        node = collect::makeUniqueNoThrow<RecordNode>(QvString(deviceId()), record);
    if (!_jinetNode)
        code = QvError::eNullPointer;
    else if (!node)
        code = QvError::eNoMemory;
    else
        code = _jinetNode->attachChild(std::move(node)).getCode();
    if (qvFailed(code))
    {
        // Leaves neither record attached, so a later attach starts over.
        DeviceStatsProvider::detach();
        return code;
    }
    _jinetRecord = std::move(record);
    return QvError::eNoError;
}

void JInetDeviceStatsProvider::detach()
{
    DeviceStatsProvider::detach();
    if (!_jinetRecord)
        return;
    _jinetNode->detachChild(QvString(deviceId()));
    _jinetRecord.reset();
}

void JInetDeviceStatsProvider::setStats(const device::JInetDeviceStats& record)
{
    // The values are kept even while detached.
    _values = record;
    if (_jinetRecord)
        *_jinetRecord = record;
}

} // namespace comm::io::stats
