/*
 * Makes a new GUID through QvShell and copies its 16 raw bytes into a memory block; the block is
 * empty when GUID creation fails.
 */
#include "sockets/JInet/Connect/JNewServerId.h"

#include <cstring>

#include "runtime/Code/Shell/QvShell.h"

namespace sockets::jinet {

QvMemBlock newServerIdBlock()
{
    QvShell::Guid guid;
    static_assert(sizeof guid == 16);
    if (QvShell::createGuid(guid).failed()) return QvMemBlock();
    uint8 bytes[16];
    std::memcpy(bytes, &guid, sizeof bytes);
    return QvMemBlock(bytes, sizeof bytes);
}

} // namespace sockets::jinet
