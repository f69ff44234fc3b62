#pragma once
// Receives every connection spec that the connection-spec store records.

#include <memory>

namespace sockets::jinet {

class JConnectionSpec;

class ISpecStoreListener
{
public:
    virtual ~ISpecStoreListener() = default;
    virtual void onSpecRecorded(const std::shared_ptr<JConnectionSpec>& spec) = 0;
};

} // namespace sockets::jinet
