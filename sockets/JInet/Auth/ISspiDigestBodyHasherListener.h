#pragma once
// How a JSspiDigestBodyHasher reports: the body's MD5 digest is then the body
// reader's side data, or the hash failed. Called on the scheduler thread.

#include "runtime/Shared/Code/QvResult.h"

namespace sockets::jinet {

class ISspiDigestBodyHasherListener
{
public:
    virtual ~ISspiDigestBodyHasherListener() = default;
    virtual void onHashDone() = 0;
    virtual void onHashFailed(const QvResult& result) = 0;
};

} // namespace sockets::jinet
