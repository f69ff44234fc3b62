/*
 * Runs the client handshake in two parts. onSocketReady starts it with empty input, sends the
 * resulting ClientHello and registers for read readiness. onReadable then reads up to
 * kInboxCapacity bytes at a time and hands each read to _handshakeStep. Each step feeds the inbox
 * to the connection, sends whatever it produced, and then asks for more bytes, completes or fails.
 * On completion the socket gets a JSocketFilterSSL built from the same connection and any bytes
 * left after the last handshake message, and the stage reports complete.
 */
#include "sockets/JInet/Connect/JSslConnectorStage.h"

#include <vector>

#include "runtime/Shared/Code/QvResultCodes.h"
#include "runtime/Shared/Debugging/QvDebug.h"
#include "runtime/Shared/Memory/QvMemReader.h"
#include "runtime/Shared/Memory/QvMemWriter.h"
#include "sockets/JInet/Connect/JSocketFilterSSL.h"
#include "sockets/JScheduler/JSocket.h"
#include "sockets/LinkSec/IConnection.h"

namespace sockets::jinet {
namespace {

// eIncomplete is not a failure here: it means the handshake wants more bytes from the server.
bool handshakeGoesOn(const QvResult& result)
{
    return result.getCode() == QvError::eNoError || result.getCode() == QvError::eIncomplete;
}

} // namespace

JSslConnectorStage::JSslConnectorStage(std::shared_ptr<linksec::IConnection> connection)
    : JReadingStageBase(JStageKind::eTls), _connection(std::move(connection))
{
}

void JSslConnectorStage::_failWithSslError(QvResult result, const QvChar* text)
{
    // The original code goes into the message before it is replaced; for example, a write failing
    // with eIOError (2010) ends up as "<text>, code=2010" carrying eSSLError.
    result.appendMessage(u"%s, code=%d", text, result.getCode());
    result.setCode(QvNetworkError::eSSLError);
    reportFailure(result);
}

QvResult JSslConnectorStage::_send(const QvMemStore& bytes)
{
    uint32 written = 0;
    const QvResult sent = getSocket()->write(bytes.getData(), bytes.getSize(), written);
    if (sent.succeeded() && written != bytes.getSize()) {
        // The socket took only part of a handshake message: the handshake cannot go on.
        return QvResult::makeError(QvError::eIOError, u"Partial write", QV_LOCATION);
    }
    return sent;
}

void JSslConnectorStage::onSocketReady()
{
    // The first handshake call gets no server bytes, so its output is the ClientHello.
    QvMemStore nothing;
    QvMemReader noInput(nothing);
    QvMemStore hello;
    QvMemWriter helloWriter(hello);
    const QvResult started = _connection->handshake(noInput, helloWriter);
    if (!handshakeGoesOn(started)) {
        _failWithSslError(started, u"Failed to construct initial SSL client hello message");
        return;
    }
    const QvResult sent = _send(hello);
    if (sent.failed()) {
        _failWithSslError(sent, u"Failed to send initial SSL client hello message");
        return;
    }
    // Read readiness is requested only after the hello is out.
    const QvResult registered = watchForReading();
    if (registered.failed()) {
        _failWithSslError(registered, u"Failed to start monitoring socket during SSL handshake");
    }
}

void JSslConnectorStage::onReadable()
{
    // Held for the loop: a report may drop the director's reference.
    const std::shared_ptr<JConnectorStageBase> self = shared_from_this();
    // Loops until a read has nothing ready, a report is made or the handshake completes.
    for (;;) {
        _inbox.resize(kInboxCapacity);
        uint32 received = 0;
        const QvResult read = getSocket()->read(_inbox.getData(), kInboxCapacity, received);
        // A failed read leaves an empty inbox.
        _inbox.resize(read.succeeded() ? received : 0);
        // eTimeout means no bytes are ready now; the stage waits for the next readable event
        // without reporting.
        if (read.getCode() == QvError::eTimeout) return;
        if (read.failed()) {
            _failWithSslError(read, u"Failed to read SSL response");
            return;
        }
        if (!_handshakeStep()) return;
    }
}

bool JSslConnectorStage::_handshakeStep()
{
    QvMemReader input(_inbox);
    QvMemStore output;
    QvMemWriter outputWriter(output);
    const QvResult stepped = _connection->handshake(input, outputWriter);
    // Output is sent even on the step that completes, since that step can still produce bytes for
    // the server.
    if (handshakeGoesOn(stepped) && output.getSize() > 0) {
        const QvResult sent = _send(output);
        if (sent.failed()) {
            _failWithSslError(sent, u"Failed to send SSL handshake message");
            return false;
        }
    }
    if (stepped.getCode() == QvError::eNoError) {
        // Records the server sent right behind its last handshake message: the filter
        // decrypts them before anything it reads later.
        const std::vector<uint8> unread(input.getCurrentPointer(), input.getCurrentPointer() + input.getAvailable());
        getSocket()->insertFilter(std::make_shared<JSocketFilterSSL>(_connection, unread));
        reportComplete();
        return false;
    }
    if (stepped.getCode() == QvError::eIncomplete) {
        // All input was consumed, so the loop goes back to reading.
        if (input.getAvailable() == 0) return true;
        // Bytes still in the inbox while the handshake asks for more would be overwritten by the
        // next read's resize, so this case is a failure.
        QvDebug::logMessage(3, u"sockets::jinet::JSslConnectorStage::_handshakeStep", nullptr,
                            u"JSslConnectorStage: Unexpected data left unread after incomplete SSL handshake");
        reportFailure(QvResult::makeError(QvError::eUnexpected,
                                          u"Unexpected data left unread after incomplete SSL handshake", QV_LOCATION));
        return false;
    }
    // Any other code is the handshake's own failure, reported as it came.
    reportFailure(stepped);
    return false;
}

} // namespace sockets::jinet
