#pragma once
// The maker of a connection's SSL object, which frees it again: the SSL
// object belongs to its context, whose owner must outlive it.

#include <openssl/types.h>

namespace linksec::stream::openssl {

class ISslOwner
{
public:
    virtual ~ISslOwner() = default;
    virtual void freeSsl(SSL* ssl) = 0;
};

} // namespace linksec::stream::openssl
