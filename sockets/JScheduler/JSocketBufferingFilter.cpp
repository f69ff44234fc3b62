/*
 * Hands out the bytes held at construction before any read reaches the next filter.
 */
#include "sockets/JScheduler/JSocketBufferingFilter.h"

#include <algorithm>
#include <cstring>

#include "runtime/Shared/Code/QvResultCodes.h"

namespace sockets::jscheduler {

QvResult JSocketBufferingFilter::read(uint8* buffer, uint32 length, uint32& count)
{
    if (_heldBytes.empty()) return JSocketFilter::read(buffer, length, count);
    // A short buffer takes only part of them. With 10 held and length 4, four are copied and six
    // stay at the front for the next read.
    count = static_cast<uint32>(std::min<std::size_t>(length, _heldBytes.size()));
    if (count > 0) std::memcpy(buffer, _heldBytes.data(), count);
    _heldBytes.erase(_heldBytes.begin(), _heldBytes.begin() + count);
    return QvResult(QvError::eNoError);
}

} // namespace sockets::jscheduler
