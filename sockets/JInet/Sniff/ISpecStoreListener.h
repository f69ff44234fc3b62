#pragma once
// Receives every connection record that the connection-record store keeps.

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
