/*
 * Carries a stack key and a connection descriptor until it runs; then it looks up the io stack
 * filed under the key and hands that stack a rebind event.
 */
#include "comm/io/socket/RebindAction.h"

#include "comm/io/stack/IoStack.h"
#include "comm/schedule/service/TaskPoster.h"
#include "comm/stack/StackEvents.h"
#include "comm/thread/service/IoStackAccess.h"
#include "runtime/Shared/Code/QvResultCodes.h"

namespace comm::io::socket {

RebindAction::RebindAction(device::DescriptorPtr key, std::shared_ptr<const ConnectionDescriptor> connection)
    : AbstractAction(comm::schedule::task::kGenericAction), _key(std::move(key)), _connection(std::move(connection))
{
}

int32 RebindAction::run()
{
    // A cancelled action returns before any stack lookup, so no rebind event is sent.
    const int32 cancelled = _checkCancelled();
    if (qvFailed(cancelled))
        return cancelled;
    std::shared_ptr<stack::IoStack> stack;
    if (!qvFailed(thread::service::findIoStack(_key, stack)) && stack)
        stack->handleInbound(comm::stack::RebindEvent(std::const_pointer_cast<ConnectionDescriptor>(_connection)));
    return QvError::eNoError;
}

int32 RebindAction::scheduleNow(const std::shared_ptr<RebindAction>& action)
{
    return comm::schedule::task::scheduleAfter(action, 0, 0, 0);
}

} // namespace comm::io::socket
