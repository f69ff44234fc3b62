#pragma once
// Makes and releases the process-wide instance of one provider type.

#include <memory>

#include "runtime/Shared/Code/QvTypes.h"

namespace comm::provider {

template <typename P>
class IProviderFactory
{
public:
    virtual ~IProviderFactory() = default;
    // 2000 with a new provider in out; a failure code otherwise (out may still hold
    // an object that was made but did not start).
    virtual int32 createProvider(std::shared_ptr<P>& out) = 0;
    virtual int32 releaseProvider(std::shared_ptr<P> provider) = 0;
};

} // namespace comm::provider
