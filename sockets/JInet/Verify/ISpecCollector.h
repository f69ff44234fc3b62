#pragma once
// Receives detected or verified connection methods, each with its detection details.

#include <memory>

namespace sockets::jinet {

class JConnectionSpec;
struct JSpecExtra;

class ISpecCollector
{
public:
    virtual ~ISpecCollector() = default;
    virtual void submitSpec(std::shared_ptr<JConnectionSpec> spec, std::shared_ptr<JSpecExtra> extra) = 0;
};

} // namespace sockets::jinet
