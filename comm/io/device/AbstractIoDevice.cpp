/*
 * Runs the open and close procedure shared by devices, keeping one state per direction through the
 * three static helpers. open moves both directions to open and then opens the device through
 * _openDevice, or through _onReopen when a descriptor already gives it a non-negative id, and then
 * refreshes the keys. close forces both directions to closed, closes the device and clears the
 * keys. read and write check their direction's state and only then call the subclass channel
 * hooks.
 */
#include "comm/io/device/AbstractIoDevice.h"

#include "comm/logging/Log.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::device {

int32 AbstractIoDevice::openDirection(int32& state)
{
    if (state != kNotOpen) return QvError::eBadStatus;
    state = kOpen;
    return QvError::eNoError;
}

void AbstractIoDevice::shutdownDirection(int32& state)
{
    // Example: open or shut down becomes shut down; not open or closed becomes closed, and
    // openDirection then refuses it for good.
    state = (state == kOpen || state == kShutDown) ? kShutDown : kClosed;
}

int32 AbstractIoDevice::directionStatus(int32 state)
{
    if (state == kOpen) return QvError::eNoError;
    return state == kNotOpen ? QvDeviceError::eDeviceNotReady : QvDeviceError::eDeviceShutdown;
}

int64 AbstractIoDevice::getId() const
{
    DescriptorPtr descriptor;
    copyDescriptor(descriptor);
    // The base copyDescriptor gives no descriptor, so here the id is -1 unless a subclass supplies
    // one.
    return descriptor ? descriptor->id() : -1;
}

bool AbstractIoDevice::isOpen() const
{
    return (_readState == kOpen || _writeState == kOpen) && getId() >= 0;
}

int32 AbstractIoDevice::open()
{
    // Both directions must still be not open, so a device that was closed cannot be opened again.
    if (_readState != kNotOpen || _writeState != kNotOpen) return QvError::eBadStatus;
    openDirection(_readState);
    openDirection(_writeState);
    // The directions are already open here, so isOpen decides only on the id: a device whose
    // descriptor exists takes _onReopen.
    const int32 code = isOpen() ? _onReopen() : _openDevice();
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"open: failed to open device %I64d", getId());
        return code;
    }
    _updateKeys();
    return QvError::eNoError;
}

int32 AbstractIoDevice::close()
{
    // The states are set before _closeDevice, so reads and writes fail from then on. The keys are
    // cleared even when closing fails.
    _readState = kClosed;
    _writeState = kClosed;
    const int32 code = _closeDevice();
    if (qvFailed(code)) logging::logResult(code, 3, _tag, u"close: failed to close device %I64d cleanly", getId());
    _clearKeys();
    return code;
}

int32 AbstractIoDevice::shutdownRead()
{
    shutdownDirection(_readState);
    return QvError::eNoError;
}

int32 AbstractIoDevice::shutdownWrite()
{
    shutdownDirection(_writeState);
    return QvError::eNoError;
}

int32 AbstractIoDevice::read(QvMemWriter& writer)
{
    const int32 code = directionStatus(_readState);
    return qvFailed(code) ? code : _readChannel(writer);
}

int32 AbstractIoDevice::write(QvMemReader& reader)
{
    const int32 code = directionStatus(_writeState);
    return qvFailed(code) ? code : _writeChannel(reader);
}

int32 AbstractIoDevice::attach()
{
    // Statistics attach only to an open device.
    if (!isOpen()) return QvError::eBadStatus;
    const std::shared_ptr<stats::DeviceStatsProvider> statistics = _statistics();
    if (!statistics) return QvError::ePreconditionFailed;
    return statistics->attach();
}

int32 AbstractIoDevice::detach()
{
    // Detaching never fails, even without statistics.
    if (const std::shared_ptr<stats::DeviceStatsProvider> statistics = _statistics()) statistics->detach();
    return QvError::eNoError;
}

void AbstractIoDevice::_updateKeys()
{
    // The key list holds at most the one descriptor.
    _keys.clear();
    DescriptorPtr descriptor;
    copyDescriptor(descriptor);
    if (descriptor) _keys.push_back(std::move(descriptor));
}

} // namespace comm::io::device
