/*
 * Holds what both TLS handlers share. It links the upper stack under the handler's owner, routes
 * stack events, starts a shutdown, pulls plaintext from above (coalescing and holding back a late
 * failure), and hands waiting ciphertext down.
 */
#include "comm/io/crypto/TlsHandlerBase.h"

#include <utility>

#include "comm/io/crypto/CryptoInfoEvent.h"
#include "comm/stack/StackLinking.h"

namespace comm::io::crypto {

namespace cs = comm::stack;

int32 attachUpperStack(const cs::StackPtr& handler, const UpperStackFactory& upper, cs::StackPtr& out)
{
    // The handler must still have an owner, because the new stack takes its identity from the
    // handler.
    if (!handler || !handler->getStackId().owner.lock()) return QvError::eBadStatus;
    int32 code = upper.factory->createStack(upper.word, out);
    // A factory that reports success but returns no stack counts as a null-pointer failure.
    if (!qvFailed(code) && !out) code = QvError::eNullPointer;
    if (!qvFailed(code)) code = cs::linkStacks(out, handler);
    if (qvFailed(code)) return code;
    // The identity is copied only after the link succeeded.
    out->copyStackId(handler->getStackId());
    return QvError::eNoError;
}

TlsHandlerBase::TlsHandlerBase(const QvChar* name, CryptoParams params, std::shared_ptr<ICryptoHandle> handle,
                               UpperStackFactory upper)
    : AbstractProtocolHandler(name, kHandshakeTimeoutSeconds),
      _params(std::move(params)),
      _handle(std::move(handle)),
      _upper(std::move(upper))
{
}

void TlsHandlerBase::handleInbound(const cs::IStackEvent& event)
{
    switch (event.type()) {
    case cs::kDetachEvent: close(); return;
    case cs::kIoAttachEvent:
    case cs::kIoDetachEvent: return;
    case cs::kComponentAddedEvent: {
        const auto& added = static_cast<const cs::ComponentAddedEvent&>(event).component();
        // The values go only to components added once the session is established, never to this
        // handler itself.
        if (_state == kData && _handle && added && added != self()) {
            added->handleInbound(CryptoInfoEvent(_handle->getSessionInfo()));
        }
        return;
    }
    case cs::kShutdownEvent: {
        const int32 code = _shutdown();
        if (qvFailed(code)) logging::logResult(code, 3, _tag, u"handleInbound: failed to initiate shutdown");
        return;
    }
    default: AbstractProtocolHandler::handleInbound(event);
    }
}

bool TlsHandlerBase::_beginShutdown(bool& alert)
{
    alert = false;
    if (_state >= kClosing) return false;
    const int32 former = _state;
    // The state becomes closing before the handle check, so a handler without a handle still stops
    // accepting input.
    _state = kClosing;
    if (!_handle) return false;
    if (former == kNew) countDown(_params.stats->ongoing);
    // A closing alert exists only for an established session.
    alert = former == kData && _params.config->enableClose && _handle->getSessionInfo().commProtoVersion == 0;
    return true;
}

int32 TlsHandlerBase::_pullPlaintext(Buffers& out)
{
    out.clear();
    // A held failure is answered once, with out empty, and std::exchange clears it for the next
    // call.
    if (qvFailed(_heldPullFailure)) return std::exchange(_heldPullFailure, QvError::eNoError);
    cs::PacketList plain;
    for (;;) {
        cs::PacketList pulled;
        const int32 code = _pullTarget(pulled);
        if (qvFailed(code)) {
            logging::logResult(code, 3, _tag, u"_pull: error pulling from top");
            // A failure on the first pull of the turn is returned at once. After earlier pulls it
            // is held, and what came before still leaves.
            if (plain.empty()) return code;
            _heldPullFailure = code;
            break;
        }
        if (pulled.empty()) break;
        plain.insert(plain.end(), pulled.begin(), pulled.end());
        // The layers above may release only part of what may leave now in one
        // pull; pulling again until they have nothing more puts it all in one
        // encryption and one write instead of a write per pull.
        if (!_params.coalesce || cs::packetBytes(plain) >= kLargestCoalescedPull) break;
    }
    const int32 code = prepareBuffers(plain, _params.coalesce, _tag, out);
    if (qvFailed(code)) logging::logResult(code, 3, _tag, u"pull: failed to prepare packets");
    return code;
}

bool TlsHandlerBase::_handOverPullList(cs::PacketList& packets)
{
    if (_pullList.empty()) return false;
    // The packets are appended to what the caller already has.
    packets.insert(packets.end(), _pullList.begin(), _pullList.end());
    _pullList.clear();
    return true;
}

} // namespace comm::io::crypto
