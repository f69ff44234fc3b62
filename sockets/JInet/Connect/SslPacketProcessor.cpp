/*
 * Runs one handshaken linksec connection as a packet processor. Both calls feed input through a
 * QvMemReader and turn a success that left input unread into an eUnexpected error, logged at level
 * 3; any other result is the connection's own code.
 */
#include "sockets/JInet/Connect/SslPacketProcessor.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemStore.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "sockets/LinkSec/IConnection.h"

namespace sockets::jinet {
namespace {

QvResult unconsumedInput(const QvChar* text)
{
    QvDebug::logMessage(3, u"sockets::jinet::SslPacketProcessor", nullptr, u"%s", text);
    return QvResult::makeError(QvError::eUnexpected, text, QV_LOCATION);
}

} // namespace

QvResult SslPacketProcessor::protect(const uint8* bytes, uint32 length, QvMemWriter& output)
{
    // The caller's raw bytes are copied into a store so the connection can read them through a
    // QvMemReader.
    QvMemStore plain(length);
    QvMemWriter(plain).writeBytes(bytes, length);
    QvMemReader reader(plain);
    const int32 code = _connection->protect(reader, output);
    // A failure code is returned as is, even when input is left over.
    if (qvSucceeded(code) && reader.getAvailable() > 0) {
        return unconsumedInput(u"LinkSec protect failed to consume all data");
    }
    return QvResult(code);
}

QvResult SslPacketProcessor::process(QvMemStore& input, QvMemWriter& output)
{
    QvMemReader reader(input);
    const int32 code = _connection->process(reader, output);
    if (qvSucceeded(code) && reader.getAvailable() > 0) {
        return unconsumedInput(u"LinkSec process failed to consume all data");
    }
    return QvResult(code);
}

} // namespace sockets::jinet
