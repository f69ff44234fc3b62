#pragma once
// Receives the answer to a connection-record request made to a connection-record
// provider: one record, or the reason there is none.

#include <memory>

#include "runtime/Shared/Code/QvResult.h"

namespace sockets::jinet {

class JConnectionSpec;

class IConnectionSpecListener
{
public:
    virtual ~IConnectionSpecListener() = default;
    // The record to connect with; the listener's own copy.
    virtual void specAcquired(const std::shared_ptr<JConnectionSpec>& spec) = 0;
    virtual void specFailed(const QvResult& result) = 0;
};

} // namespace sockets::jinet
