#pragma once
// What every facet of a gateway protocol descriptor answers: which protocol it is.

#include "runtime/Shared/Code/QvTypes.h"

namespace sockets::jinet {

class IJInetProtocolAttributes
{
public:
    virtual ~IJInetProtocolAttributes() = default;
    virtual int32 getProtocolIndex() const = 0;
    virtual const QvChar* getName() const = 0;
};

} // namespace sockets::jinet
