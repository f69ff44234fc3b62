#pragma once
// The socket-provider creators (services 108-115): the instance hands each one its
// configuration, authentication provider and record-provider broker when it is installed;
// the host then asks it for socket providers.

#include <memory>
#include <vector>

#include "runtime/Shared/Code/QvTypes.h"
#include "sockets/JInet/Interface/IJInetService.h"

class QvString;

namespace sockets::jinet {

class ISocketProvider;
class JAuthProvider;
class JInetConfig;
class JSpecProviderBroker;

class IJInetConnectionProviderCreatorInit : public IJInetService
{
public:
    // The configuration and the broker are not owned; both live as long as the instance.
    virtual void setConfig(JInetConfig* config) = 0;
    virtual void setAuthProviderHolder(const std::shared_ptr<JAuthProvider>& authProvider) = 0;
    virtual void setSpecProviderBroker(JSpecProviderBroker* broker) = 0;
    // A new socket provider for the server (IPv4 text and/or host name) and its ports.
    // eNoError with the provider; eBadParameter for unusable input; eNoMemory.
    virtual int32 createSocketProvider(const QvString& ipv4Text, const QvString& hostName,
                                       const std::vector<uint16>& ports,
                                       std::shared_ptr<ISocketProvider>& provider) = 0;
};

} // namespace sockets::jinet
