/*
 * Moves bytes between the BIO and the reader and writer attached for the current call. count
 * reports how many bytes were moved and is zero after any failure.
 */
#include "sockets/LinkSec/Stream/OpenSSL/CIOCallback.h"

#include <algorithm>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/LinkSec/LinkSecResults.h"

namespace linksec::stream::openssl {

QvResult CIOCallback::read(uint8* buffer, uint32 capacity, uint32& count)
{
    count = 0;
    if (_input == nullptr)
        return failureAt(QvError::eUnexpected, QV_LOCATION);
    // Takes the smaller of the caller's capacity and the reader's remaining bytes. Capacity 16
    // with 5 bytes left gives a count of 5; no bytes left gives success with a count of 0.
    const uint32 available = std::min(capacity, _input->getAvailable());
    if (available == 0)
        return QvResult(QvError::eNoError);
    const int32 copied = _input->readBytes(buffer, available);
    if (qvFailed(copied))
        return failureAt(copied, QV_LOCATION);
    count = available;
    return QvResult(QvError::eNoError);
}

QvResult CIOCallback::write(const uint8* bytes, uint32 length, uint32& count)
{
    count = 0;
    if (_output == nullptr)
        return failureAt(QvError::eUnexpected, QV_LOCATION);
    const int32 written = _output->writeBytes(bytes, length);
    if (qvFailed(written))
        return failureAt(written, QV_LOCATION);
    count = length;
    return QvResult(QvError::eNoError);
}

bool CIOCallback::allInputConsumed() const
{
    return _input == nullptr || _input->getAvailable() == 0;
}

} // namespace linksec::stream::openssl
