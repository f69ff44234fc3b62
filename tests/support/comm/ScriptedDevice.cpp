/*
 * Implements a device double whose open, read, write and rebind answers come from public scripts
 * the test fills in. Reads consume `reads` from the front, splitting a step across calls when the
 * writer has less room. Writes consume `writeCodes` and append the accepted bytes to `written`.
 * The descriptor is handed out only while open, and a rebind to a DeviceDescriptor replaces it and
 * refiles the keys.
 */
#include "tests/support/comm/ScriptedDevice.h"

#include <algorithm>

namespace qvtest {

ScriptedDevice::ScriptedDevice(int64 id) : descriptor(std::make_shared<comm::io::device::DeviceDescriptor>(id)) {}

void ScriptedDevice::copyDescriptor(comm::io::device::DescriptorPtr& out) const
{
    // Null unless the last open succeeded and no close has followed.
    out = _opened ? descriptor : nullptr;
}

int32 ScriptedDevice::rebind(const std::shared_ptr<comm::io::device::IDeviceDescriptor>& next)
{
    rebinds.push_back(next);
    // The requested descriptor is logged before the scripted code is checked, so failed rebinds
    // are recorded too.
    if (rebindCode != 2000) return rebindCode;
    // Takes the new connection's descriptor, as a socket device would.
    if (auto adopted = std::dynamic_pointer_cast<comm::io::device::DeviceDescriptor>(next)) {
        descriptor = std::move(adopted);
        // Keys are refiled so they follow the adopted descriptor, with extraKeys appended.
        _updateKeys();
    }
    return 2000;
}

void ScriptedDevice::setStates(int32 readState, int32 writeState)
{
    _readState = readState;
    _writeState = writeState;
}

int32 ScriptedDevice::_openDevice()
{
    ++opens;
    // A failed open leaves the device unopened, so copyDescriptor keeps returning null.
    _opened = openCode == 2000;
    return openCode;
}

int32 ScriptedDevice::_closeDevice()
{
    _opened = false;
    return 2000;
}

void ScriptedDevice::_updateKeys()
{
    AbstractIoDevice::_updateKeys();
    _keys.insert(_keys.end(), extraKeys.begin(), extraKeys.end());
}

int32 ScriptedDevice::_readChannel(QvMemWriter& writer)
{
    ++readCalls;
    // An exhausted script reads as 12002, the code the socket double uses for would-block.
    if (reads.empty()) return 12002;
    const ReadStep step = reads.front();
    // A failing step is consumed at once and gives no bytes.
    if (step.code != 2000) {
        reads.pop_front();
        return step.code;
    }
    // A step larger than the window is handed out over several reads.
    const uint32 count = std::min<uint32>(writer.getAvailable(), static_cast<uint32>(step.bytes.size()));
    writer.writeBytes(step.bytes.data(), count);
    if (count == step.bytes.size()) {
        reads.pop_front();
    } else {
        // Example: a 10-byte step with 4 bytes of room writes 4 and leaves 6 for the next read.
        reads.front().bytes.erase(0, count);
    }
    return 2000;
}

int32 ScriptedDevice::_writeChannel(QvMemReader& reader)
{
    ++writeCalls;
    // A scripted failure consumes its code and takes no bytes; a scripted 2000 or an empty list
    // goes on to a normal write.
    if (!writeCodes.empty()) {
        const int32 code = writeCodes.front();
        writeCodes.pop_front();
        if (code != 2000) return code;
    }
    // writeLimit caps the bytes taken per call; with a limit of 3 and 8 bytes available, 3 are
    // taken and 5 stay in the reader.
    const uint32 count = std::min(reader.getAvailable(), writeLimit);
    std::string bytes(count, '\0');
    reader.readBytes(bytes.data(), count);
    written += bytes;
    return 2000;
}

} // namespace qvtest
