/*
 * Wraps PacketFramer and PacketUnframer as a layer: _pullDown hands outgoing packets to the framer
 * and _pushUp hands incoming ones to the unframer. The framer and unframer share this layer's
 * configuration and statistics. Only narrow and wide frames pass init.
 */
#include "comm/transport/stack/FramingStack.h"

#include "comm/stack/NameTables.h"

namespace comm::transport::stack {

FramingStack::FramingStack(std::shared_ptr<FramingConfig> config, std::shared_ptr<FramingStats> stats)
    : TransportLayer(u"FramingStack", stats), _config(config), _framer(config, stats), _unframer(config, stats)
{
}

int32 FramingStack::init()
{
    if (!_config || !_stats) return QvError::ePreconditionFailed;
    if (_config->frameType != kNarrowFrame && _config->frameType != kWideFrame) {
        logging::log(3, _tag, u"init: frame type %s is not supported",
                     comm::stack::nameOf(comm::stack::kFrameTypeNames, _config->frameType));
        return QvError::eVerifyFailed;
    }
    return QvError::eNoError;
}

void FramingStack::reset()
{
    _unframer.reset();
}

int32 FramingStack::_pushUp(PacketList& packets, PacketList& up)
{
    // Read before unframing, so only the call on which the unframer first fails raises the error
    // event; later failures are only logged.
    const bool failedBefore = _unframer.failed();
    const int32 code = _unframer.unframe(packets, up);
    if (!qvFailed(code)) return code;
    logging::logResult(code, 3, _tag, u"_pushUp: error unframing %u packets",
                       static_cast<uint32>(_countPackets(packets)));
    // Unframing failures return their code whether or not the event is raised.
    if (!failedBefore) _raiseError(QvError::eIOError);
    return code;
}

int32 FramingStack::_pullDown(PacketList& packets, PacketList& down)
{
    const int32 code = _framer.frame(packets, down);
    // A framing failure is logged and returned, but raises no error event.
    if (qvFailed(code)) {
        logging::logResult(code, 3, _tag, u"_pullDown: error framing %u packets",
                           static_cast<uint32>(_countPackets(packets)));
    }
    return code;
}

} // namespace comm::transport::stack
