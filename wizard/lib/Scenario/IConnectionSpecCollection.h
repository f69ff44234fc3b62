#pragma once
// The read-out side of a collector of working connection specs.

#include <memory>
#include <vector>

class WizConnectionSpecView;

class IConnectionSpecCollection
{
public:
    virtual ~IConnectionSpecCollection() = default;
    virtual std::vector<std::shared_ptr<WizConnectionSpecView>> copySpecs() = 0;
};
