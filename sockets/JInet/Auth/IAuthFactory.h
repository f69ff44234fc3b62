#pragma once
// One proxy-authentication exchange of one scheme; it takes its credentials from the
// source it is given.

#include <memory>

namespace sockets::jinet {

class ICredentialsSource;

class IAuthFactory
{
public:
    virtual ~IAuthFactory() = default;
    virtual void setCredentialsSource(const std::shared_ptr<ICredentialsSource>& source) = 0;
};

} // namespace sockets::jinet
