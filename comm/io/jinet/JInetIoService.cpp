/*
 * Connects a JInetIoFactory to the generic IoService. The constructor registers the factory, start
 * builds the assembler before the base start, and stop runs the base stop and then releases and
 * drops the factory, after which start fails. The service also makes fail-over adaptors and logs a
 * connection's JInet statistics, found by the connection's descriptor id under the JInet
 * statistics node.
 */
#include "comm/io/jinet/JInetIoService.h"

#include <new>

#include "comm/io/device/JInetDeviceStats.h"
#include "comm/io/ffo/FFOAdaptor.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::jinet {

JInetIoService::JInetIoService(IoConfigs config, stats::IoStats stats,
                               std::shared_ptr<socket::JSchedulerAdapter> scheduler, int32 sessionId,
                               SocketProviderSource providerSource)
    : _jinetFactory(std::make_shared<JInetIoFactory>(std::move(config), std::move(stats), std::move(scheduler),
                                                     sessionId, std::move(providerSource)))
{
    // The base gets the same pointer that is kept in _jinetFactory, so both work with one factory.
    setFactory(_jinetFactory);
}

int32 JInetIoService::start()
{
    if (!_jinetFactory)
        return QvError::ePreconditionFailed;
    // The assembler must exist before the base start runs.
    const int32 code = _jinetFactory->createAssembler();
    if (qvFailed(code))
        return code;
    return IoService::start();
}

int32 JInetIoService::stop()
{
    // The base stop runs first, while the factory is still there.
    int32 code = IoService::stop();
    if (_jinetFactory)
    {
        const int32 released = _jinetFactory->release();
        // release's result replaces code only when the base stop succeeded, so a base failure
        // followed by a successful release still returns the base failure.
        if (!qvFailed(code))
            code = released;
        // Once the factory is dropped, later calls to start and logStats return
        // ePreconditionFailed.
        _jinetFactory.reset();
    }
    return code;
}

int32 JInetIoService::createFfoAdaptor(const ffo::FFOServerList& servers, const ffo::FFOParams& params,
                                       std::shared_ptr<ffo::FFOAdaptor>& out)
{
    out.reset();
    // make_shared can throw bad_alloc; that is turned into eNoMemory, with out left empty.
    try
    {
        out = std::make_shared<ffo::FFOAdaptor>(servers, params);
    }
    catch (const std::bad_alloc&)
    {
        return QvError::eNoMemory;
    }
    return QvError::eNoError;
}

int32 JInetIoService::logStats(const StackPtr& stack)
{
    if (!_jinetFactory)
        return QvError::ePreconditionFailed;
    if (!stack)
        return QvError::eNullPointer;
    comm::stats::IStatsNode* jinetNode = _jinetFactory->stats().jinet;
    if (!jinetNode)
        return QvError::eNullPointer;
    device::DescriptorPtr descriptor;
    stack->copyDescriptor(descriptor);
    // The node is looked up by the descriptor id as a string; without a descriptor or a matching
    // node the record stays null and the call returns eNotFound.
    comm::stats::IStatsNode* node = descriptor ? jinetNode->find(QvString(descriptor->id())) : nullptr;
    const auto* record = node ? dynamic_cast<const device::JInetDeviceStats*>(node->value()) : nullptr;
    if (!record)
        return QvError::eNotFound;
    // The record is copied into a new shared object, so the log call does not reference the node's
    // value.
    device::logJInetStats(std::make_shared<const device::JInetDeviceStats>(*record));
    return QvError::eNoError;
}

} // namespace comm::io::jinet
