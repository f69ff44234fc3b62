/*
 * Maps socket library statuses to device statuses. Reads and writes differ only in which status
 * means the peer closed its side.
 */
#include "comm/io/socket/SocketStatusMap.h"

#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::socket {
namespace {

int32 deviceStatusOf(int32 socketStatus, int32 peerClosedStatus)
{
    if (!qvFailed(socketStatus))
        return socketStatus;
    // A timeout on a read or write means nothing is ready yet. A connect timeout, by contrast, is
    // reported as a failure by deviceStatusOfConnectFailure.
    if (socketStatus == QvError::eTimeout)
        return QvDeviceError::eDeviceNotReady;
    if (socketStatus == peerClosedStatus)
        return QvDeviceError::eDeviceShutdown;
    return QvDeviceError::eDeviceError;
}

} // namespace

int32 deviceStatusOfRead(int32 socketStatus) { return deviceStatusOf(socketStatus, QvError::eEnd); }

int32 deviceStatusOfWrite(int32 socketStatus) { return deviceStatusOf(socketStatus, QvError::eUserCanceled); }

int32 deviceStatusOfConnectFailure(int32 socketStatus)
{
    return socketStatus == QvError::eTimeout ? QvDeviceError::eConnectionTimeout : QvDeviceError::eDeviceError;
}

// Shutdown and error both close the direction; only not-ready keeps it open.
bool closesDirection(int32 deviceStatus) { return qvFailed(deviceStatus) && deviceStatus != QvDeviceError::eDeviceNotReady; }

} // namespace comm::io::socket
