#pragma once
// Ranks connection specs of one gateway protocol: a higher rank is a better spec.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Connect/IJInetProtocolAttributes.h"

namespace sockets::jinet {

class JConnectionSpec;
struct JSpecExtra;

class ISpecRanker : public virtual IJInetProtocolAttributes
{
public:
    // -1 when either is missing.
    virtual int64 rank(const std::shared_ptr<JConnectionSpec>& spec, const std::shared_ptr<JSpecExtra>& extra) = 0;
};

} // namespace sockets::jinet
