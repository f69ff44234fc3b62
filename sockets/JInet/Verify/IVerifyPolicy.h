#pragma once
// Adjusts a candidate just before it is verified (for example, to make sure it is
// really connected even when an earlier verification already succeeded).

#include <memory>

namespace sockets::jinet {

class JConnectionSpec;
struct JSpecExtra;

class IVerifyPolicy
{
public:
    virtual ~IVerifyPolicy() = default;
    // May change both records.
    virtual void prepare(const std::shared_ptr<JConnectionSpec>& spec, const std::shared_ptr<JSpecExtra>& extra) = 0;
};

} // namespace sockets::jinet
