#pragma once
// Steps shared by the stream classes that run a handshake of their own on top
// of a lower IConnection: CConn over a bare TLS connection, CBackCompatAdapter
// over a CConn.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "sockets/LinkSec/IConnection.h"

namespace linksec::stream {

// Appends what the lower connection decrypts from the received bytes to the
// end of the store. A failure is the lower code with the line "## SLS  " and
// the caller's location (pass QV_LOCATION).
QvResult receiveInto(IConnection& lower, QvMemReader& received, QvMemStore& store, const char* file, int32 line,
                     const char* function);

// True for a handshake result that leaves the wrapper failed: any failure
// except eIncomplete (more bytes wanted) and eEnd (the peer closed).
bool isHandshakeFailure(const QvResult& result);

} // namespace linksec::stream
