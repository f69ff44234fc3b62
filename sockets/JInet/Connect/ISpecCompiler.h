#pragma once
// The part of a gateway protocol that turns the connection record of a plan context into a plan
// of stages, through the build operations of a plan builder.

#include "runtime/Shared/Code/QvResult.h"
#include "sockets/JInet/Connect/IJInetProtocolAttributes.h"

namespace sockets::jinet {

class JPlanBuilder;

class ISpecCompiler : public virtual IJInetProtocolAttributes
{
public:
    // eNoError with the plan built; a failure for a connection record the protocol cannot build.
    virtual QvResult compile(JPlanBuilder& builder) = 0;
};

} // namespace sockets::jinet
