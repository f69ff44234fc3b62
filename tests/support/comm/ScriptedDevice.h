#pragma once
// A channel device for tests whose reads, writes, open and rebind answers the
// test scripts. It hands out its descriptor once opened, as a socket device
// would, and keeps the bytes written to it.

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "comm/io/device/AbstractIoDevice.h"

namespace qvtest {

class ScriptedDevice : public comm::io::device::AbstractIoDevice
{
public:
    // A read's answer, with the bytes it gives on success.
    struct ReadStep
    {
        int32 code = 2000;
        std::string bytes;
    };

    explicit ScriptedDevice(int64 id = 7);

    void copyDescriptor(comm::io::device::DescriptorPtr& out) const override;
    int32 rebind(const std::shared_ptr<comm::io::device::IDeviceDescriptor>& descriptor) override;
    // Sets both direction states directly.
    void setStates(int32 readState, int32 writeState);

    std::deque<ReadStep> reads;       // empty: 12002
    std::deque<int32> writeCodes;     // empty: success
    uint32 writeLimit = 0xFFFFFFFFu;  // bytes taken per write
    std::string written;
    int32 readCalls = 0;
    int32 writeCalls = 0;
    int32 openCode = 2000;
    int32 opens = 0;
    // Filed after the device's own descriptor.
    comm::io::device::DeviceKeys extraKeys;
    int32 rebindCode = 2000;
    std::vector<std::shared_ptr<comm::io::device::IDeviceDescriptor>> rebinds;
    comm::io::device::DescriptorPtr descriptor;

protected:
    int32 _openDevice() override;
    int32 _closeDevice() override;
    void _updateKeys() override;
    int32 _readChannel(QvMemWriter& writer) override;
    int32 _writeChannel(QvMemReader& reader) override;

private:
    bool _opened = false;
};

} // namespace qvtest
