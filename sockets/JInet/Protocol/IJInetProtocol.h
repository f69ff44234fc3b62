#pragma once
// A gateway protocol as the socket library serves it: how its connection specs are
// ranked, built into plans and detected. Each facet lives in the same object.

#include "sockets/JInet/Connect/IJInetProtocolAttributes.h"

namespace sockets::jinet {

class ICandidateGenerator;
class ISpecCompiler;
class ISpecRanker;

class IJInetProtocol : public virtual IJInetProtocolAttributes
{
public:
    virtual ISpecRanker& asSpecRanker() = 0;
    virtual ISpecCompiler& asSpecCompiler() = 0;
    virtual ICandidateGenerator& asCandidateGenerator() = 0;
};

} // namespace sockets::jinet
