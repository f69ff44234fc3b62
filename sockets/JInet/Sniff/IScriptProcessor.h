#pragma once
// Evaluates proxy auto-configuration scripts for the script sniffers. A
// processor made disabled declines every script.

namespace sockets::jinet {

class IScriptProcessor
{
public:
    virtual ~IScriptProcessor() = default;
};

} // namespace sockets::jinet
