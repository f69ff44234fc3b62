/*
 * Starts a plan's TCP stage. It closes any socket the connect manager still holds and gives the
 * manager a new address source for the target on the target port. The connect itself is left to
 * JConnectStageBase::start.
 */
#include "sockets/JInet/Connect/JDirectConnectorStage.h"

#include <new>

#include "sockets/JInet/Connect/JUnifiedAddressSource.h"

namespace sockets::jinet {

JDirectConnectorStage::JDirectConnectorStage(bool byName, bool ipv6, bool strict)
    : JConnectStageBase(JStageKind::eDirectTcp), _byName(byName), _ipv6(ipv6), _strict(strict)
{
}

void JDirectConnectorStage::start(jscheduler::IScheduler& scheduler)
{
    const std::shared_ptr<jscheduler::ISocketConnectManager>& manager = getConnectManager();
    if (manager && getTargetAddress()) {
        manager->close();
        std::shared_ptr<JUnifiedAddressSource> source;
        // Allocation failure is caught here and reported as the stage's failure, so it does not
        // escape start.
        try {
            source = std::make_shared<JUnifiedAddressSource>(getTargetAddress(), _byName, _ipv6, _strict);
        } catch (const std::bad_alloc&) {
            reportFailure(QvResult::makeError(QvError::eNoMemory, u"Allocation failure", QV_LOCATION));
            return;
        }
        manager->setAddressSource(std::move(source), static_cast<uint16>(getTargetPort()));
    } else if (manager) {
        reportFailure(QvResult::makeError(QvError::eNotInitialized, u"No target address", QV_LOCATION));
        return;
    }
    JConnectStageBase::start(scheduler);
}

} // namespace sockets::jinet
