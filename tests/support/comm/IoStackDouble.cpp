/*
 * Records what the components do to the io stack. Every inbound event is appended to inbound, and
 * only detach events carry a status. A registration keeps a weak reference to the component, takes
 * its priority, counts the call and always returns 2000.
 */
#include "tests/support/comm/IoStackDouble.h"

namespace qvtest {

void IoStackDouble::handleInbound(const comm::stack::IStackEvent& event)
{
    RecordedEvent recorded;
    recorded.type = event.type();
    if (event.type() == comm::stack::kDetachEvent) {
        recorded.status = static_cast<const comm::stack::DetachEvent&>(event).status();
    }
    inbound.push_back(recorded);
}

int32 IoStackDouble::registerComponent(const std::shared_ptr<comm::io::stack::IIoStackComponent>& registered,
                                       int32 value)
{
    component = registered;
    priority = value;
    ++registrations;
    return 2000;
}

} // namespace qvtest
