#pragma once
// Told once when a verify coordinator's walk over its candidates has ended.

namespace sockets::jinet {

class IVerifyListener
{
public:
    virtual ~IVerifyListener() = default;
    virtual void verifyFinished() = 0;
};

} // namespace sockets::jinet
