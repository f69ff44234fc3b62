#pragma once
// The SSPI function table that one authentication provider loads once and shares among
// its SSPI-based factory creators (Negotiate, NTLM, Digest). The creators make the calls;
// the installer only hands the one helper to each of them.

namespace sockets::jinet {

class IAuthSspiHelper
{
public:
    virtual ~IAuthSspiHelper() = default;
};

} // namespace sockets::jinet
