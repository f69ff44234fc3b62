#pragma once
// Makes script processors of one kind; each creator reads its switch in the
// configuration's parameters every time it makes one.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

class IScriptProcessor;

class IScriptProcessorCreator
{
public:
    virtual ~IScriptProcessorCreator() = default;
    // eNoError with a new processor; eNotImplemented while the processors are
    // not built in; eNoMemory. The processor stays empty on failure.
    virtual int32 create(std::shared_ptr<IScriptProcessor>& processor) = 0;
};

} // namespace sockets::jinet
