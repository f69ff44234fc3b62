#pragma once
// The side of a thread's io service (thread service 5) that reloads the
// certificates its secure connections use.

#include "comm/thread/service/IThreadService.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace comm::thread::service {

class ICertificateReloader : public IThreadService
{
public:
    // 2000, or the reason the certificates could not be reloaded.
    virtual int32 reloadCertificates() = 0;
};

} // namespace comm::thread::service
