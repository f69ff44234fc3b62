#include "sockets/JInet/Sniff/JScriptProcessorCreatorBase.h"

#include "runtime/Shared/Code/QvResultCodes.h"
#include "sockets/JInet/Interface/JInetConfig.h"
#include "sockets/JInet/Sniff/IScriptProcessor.h"

namespace sockets::jinet {

JScriptProcessorCreatorBase::JScriptProcessorCreatorBase(ScriptProcessorKind kind,
                                                         std::shared_ptr<const JInetConfigReference> config,
                                                         std::shared_ptr<IProxyDiscoveryFactory> factory)
    : _kind(kind), _config(std::move(config)), _factory(std::move(factory))
{
}

int32 JScriptProcessorCreatorBase::create(std::shared_ptr<IScriptProcessor>& processor)
{
    processor.reset();
    // Held for the whole call: the configuration cannot go while it runs.
    const std::shared_ptr<JInetConfig> config = _config ? _config->lock() : nullptr;
    if (!config)
        return QvError::eBadState;
    const int32 disableParameter =
        _kind == ScriptProcessorKind::eParser ? IJInetParam::kDisablePacParsing : IJInetParam::kDisablePacWinHttp;
    const bool enabled = config->getParameter(disableParameter) == 0;
    const int32 code = _factory->createScriptProcessor(_kind, enabled, config, processor);
    if (code != QvError::eNoError) {
        processor.reset();
        return code;
    }
    // A factory that claims success without a processor has run out of memory.
    return processor ? QvError::eNoError : QvError::eNoMemory;
}

} // namespace sockets::jinet
