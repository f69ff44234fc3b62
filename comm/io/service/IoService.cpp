/*
 * Owns a registry of io stacks keyed by descriptors, and the one factory that assembles them.
 * start makes the registry, and stop clears it and drops both. Registry calls made before start or
 * after stop answer ePreconditionFailed.
 */
#include "comm/io/service/IoService.h"

namespace comm::io::service {

int32 IoService::start()
{
    // Calling start again keeps the existing registry and its stacks.
    if (!_registry)
        _registry = std::make_unique<stack::IoRegistry>();
    return QvError::eNoError;
}

int32 IoService::stop()
{
    // Taken out first: closing a stack calls back into this service.
    std::unique_ptr<stack::IoRegistry> registry = std::move(_registry);
    // _registry is already empty during the clear, so unregister calls made while stacks close
    // answer ePreconditionFailed instead of changing the registry being cleared.
    if (registry)
        registry->clear();
    // With the factory dropped, setFactory can accept a new one after stop.
    _factory.reset();
    return QvError::eNoError;
}

int32 IoService::setFactory(std::shared_ptr<IIoFactory> factory)
{
    if (!factory)
        return QvError::eNullPointer;
    // The first factory stays in place; a second is refused, not swapped in.
    if (_factory)
        return QvError::eExists;
    _factory = std::move(factory);
    return QvError::eNoError;
}

int32 IoService::assemble(const std::shared_ptr<IIoAssembly>& assembly, StackPtr& out)
{
    out.reset();
    // out is emptied even when there is no factory.
    return _factory ? _factory->assemble(assembly, out) : QvError::ePreconditionFailed;
}

int32 IoService::reloadCertificates()
{
    return _factory ? _factory->reloadCertificates() : QvError::ePreconditionFailed;
}

int32 IoService::registerStack(const device::DescriptorPtr& key, const StackPtr& stack)
{
    return _registry ? _registry->add(key, stack) : QvError::ePreconditionFailed;
}

int32 IoService::registerStackKeys(const StackPtr& stack)
{
    return _registry ? _registry->addStack(stack) : QvError::ePreconditionFailed;
}

int32 IoService::unregisterKey(const device::DescriptorPtr& key)
{
    if (!_registry)
        return QvError::ePreconditionFailed;
    // Reports eNoError whatever remove finds for the key.
    _registry->remove(key);
    return QvError::eNoError;
}

int32 IoService::unregisterStack(const StackPtr& stack)
{
    if (!_registry)
        return QvError::ePreconditionFailed;
    _registry->removeStack(stack);
    return QvError::eNoError;
}

int32 IoService::listStacks(int32 kind, std::vector<StackPtr>& out)
{
    if (!_registry)
        return QvError::ePreconditionFailed;
    const std::size_t before = out.size();
    _registry->listByKind(kind, out);
    // Results are appended to out, so success means this call added at least one stack. For
    // example, if out already holds two stacks and none match the kind, the answer is eNotFound
    // and out still holds two.
    return out.size() > before ? QvError::eNoError : QvError::eNotFound;
}

int32 IoService::findStack(const device::DescriptorPtr& key, StackPtr& out)
{
    out.reset();
    if (!_registry)
        return QvError::ePreconditionFailed;
    out = _registry->find(key);
    // A key with no stack leaves out empty and answers eNotFound.
    return out ? QvError::eNoError : QvError::eNotFound;
}

} // namespace comm::io::service
