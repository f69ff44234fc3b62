#pragma once
// A host's receiver of the connection records that the connection-record store keeps (service 302).

#include <memory>

#include "sockets/JInet/Interface/IJInetService.h"

class QvString;

namespace sockets::jinet {

struct ConnectionSpec;

class IJInetConnectionSpecSink : public IJInetService
{
public:
    // One connection record with the three proxy credential texts (empty when none are known).
    virtual void onConnectionSpec(const std::shared_ptr<ConnectionSpec>& spec, const QvString& first,
                                  const QvString& second, const QvString& third) = 0;
};

} // namespace sockets::jinet
