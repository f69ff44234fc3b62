#pragma once
// The way from the "LinkSecBIO" to the outside: the bytes received from the
// peer and the buffer for the bytes to send.

#include "runtime/Shared/Code/QvResult.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace linksec::stream::openssl {

class ILinkSecIOCallback
{
public:
    virtual ~ILinkSecIOCallback() = default;
    // Copies up to capacity received bytes into buffer; count 0 when none
    // are left.
    virtual QvResult read(uint8* buffer, uint32 capacity, uint32& count) = 0;
    // Takes all the bytes for sending; count = length.
    virtual QvResult write(const uint8* bytes, uint32 length, uint32& count) = 0;
    // Called by the BIO whenever bytes moved in either direction.
    virtual void setActivity() = 0;
};

} // namespace linksec::stream::openssl
