#pragma once
// Service 122: makes TLS connector stages over connections of one client TLS manager.

#include <memory>

#include "sockets/JInet/Connect/ISslConnectorFactory.h"

namespace linksec::stream {
class IBareConnMgr;
}

namespace sockets::jinet {

class JSslConnectorFactory : public ISslConnectorFactory
{
public:
    explicit JSslConnectorFactory(std::shared_ptr<linksec::stream::IBareConnMgr> manager);
    JSslConnectorFactory(const JSslConnectorFactory&) = delete;
    JSslConnectorFactory& operator=(const JSslConnectorFactory&) = delete;

    int32 getServiceId() const override;
    // The manager's failure when it cannot make the connection; eNoMemory when the stage
    // cannot be made.
    QvResult createConnector(const QvMemBlock& serverId, const QvString& hostName,
                             std::shared_ptr<JConnectorStageBase>& stage) override;

    const std::shared_ptr<linksec::stream::IBareConnMgr>& getManager() const { return _manager; }

private:
    std::shared_ptr<linksec::stream::IBareConnMgr> _manager;
};

} // namespace sockets::jinet
