/*
 * Carries a shaping layer's bandwidth traffic to the allocator as queue messages and hands the
 * allocator's answers back to the layer. start posts one registration per identity entry and then
 * schedules renew. Answers reach handleMessage through the inbox delegate, which fills allocation
 * A or B by cookie and passes values and statuses to the owner. The layer's channel calls become
 * demand or report messages; before an allocation exists, a demand goes straight to the owner's
 * slot. stop cancels the renewal and releases both allocations, and because the owner is held
 * weakly, every path first checks that it is still there.
 */
#include "comm/io/bandwidth/EPAllocatorAgent.h"

#include <algorithm>

#include "comm/schedule/service/TaskPoster.h"
#include "comm/schedule/task/FunctionAction.h"
#include "comm/schedule/task/TimedTask.h"
#include "comm/time/PlatformTime.h"
#include "comm/types/ResultFunction.h"
#include "comm/types/WeakFunction.h"

namespace comm::io::bandwidth {

namespace {

// The demand as the 16-bit value the owner's slots take.
uint16 slotValue(uint64 demand)
{
    // Clamps to the 16-bit range, so a demand of 70000 reaches the owner as 65535.
    return static_cast<uint16>(std::min<uint64>(demand, 0xffff));
}

// A copy of the rule with its demand replaced and clamped to 32 bits: a demand of 5000000000
// becomes 4294967295.
stack::ShapingDirection demandRecord(const stack::ShapingDirection& rule, uint64 demand)
{
    stack::ShapingDirection record = rule;
    record.demand = static_cast<uint32>(std::min<uint64>(demand, 0xffffffff));
    return record;
}

} // namespace

EPAllocatorAgent::~EPAllocatorAgent()
{
    // The inbox is stopped first so that no allocator answer is handled while the allocations are
    // being released.
    if (_inbox) _inbox->stop();
    stop();
}

int32 EPAllocatorAgent::open(std::weak_ptr<stack::IShapingAllocatee> layer,
                             std::shared_ptr<stack::IShapingChannel>& channel)
{
    _owner = std::move(layer);
    // shared_from_this needs the agent to be owned by a shared_ptr already; the layer gets the
    // agent itself as its channel.
    channel = shared_from_this();
    return start();
}

int32 EPAllocatorAgent::start()
{
    const auto owner = _owner.lock();
    if (!owner) return QvError::eVerifyFailed;
    // The inbox is made once and kept across later starts. Its callback holds the agent weakly, so
    // the delegate the agent owns does not keep the agent alive.
    if (!_inbox) {
        const std::weak_ptr<EPAllocatorAgent> self = weak_from_this();
        auto callback = [self](const std::shared_ptr<queues::IQueueMessage>& message) {
            if (const auto agent = self.lock()) agent->handleMessage(message);
        };
        const int32 code = queues::MessageDelegate::create(
            callback, std::make_shared<queues::MessageTypeFilter>(AllocatorMessage::kCategory), {}, _inbox);
        if (qvFailed(code)) {
            _inbox.reset();
            return code;
        }
    }
    int32 firstFailure = QvError::eNoError;
    // Every registration is posted even after one fails; only the first failure is returned, and
    // then no renewal is scheduled. An entry of kind 1 is answered into allocation B, and any
    // other kind into A.
    for (const stack::ShapingRegistration& registration : owner->identity()) {
        auto message = std::make_shared<AllocatorMessage>(AllocatorMessage::kRegister, 0);
        message->cookie = registration.kind == 1 ? kCookieB : kCookieA;
        message->name = registration.name;
        const int32 code = _post(std::move(message));
        if (qvFailed(code) && !qvFailed(firstFailure)) firstFailure = code;
    }
    if (qvFailed(firstFailure)) return firstFailure;
    return _startRenewal();
}

int32 EPAllocatorAgent::_startRenewal()
{
    // Cancelling the old task first keeps a second start from running two renewals side by side.
    if (_renewal) _renewal->cancel();
    _renewal.reset();
    // The task holds the agent weakly, so a pending renewal does not keep the agent alive after
    // its owners let go.
    const comm::types::WeakFunction<EPAllocatorAgent> callback(weak_from_this(),
                                                               [](EPAllocatorAgent& agent) { agent.renew(); });
    namespace task = comm::schedule::task;
    std::shared_ptr<task::FunctionAction> action;
    int32 code = task::FunctionAction::create(comm::types::ResultFunction([callback] { callback(); }), action);
    std::shared_ptr<task::ITimedTask> renewal;
    if (!qvFailed(code)) {
        // The first run is now, then one every kRenewalMilliseconds (one minute); the task is kept
        // only once it has been posted.
        code = task::makeTimedTask(action, comm::time::nowMilliseconds(), kRenewalMilliseconds, renewal);
    }
    task::TaskPoster poster;
    if (!qvFailed(code)) code = poster.post(renewal);
    if (qvFailed(code)) return code;
    _renewal = std::move(renewal);
    return QvError::eNoError;
}

int32 EPAllocatorAgent::stop()
{
    // The renewal ends before the releases so that it cannot renew an id that is being released.
    if (_renewal) _renewal->cancel();
    _renewal.reset();
    // Both releases run even when the first fails; A's failure wins, otherwise B's result is
    // returned.
    const int32 releasedA = _release(_allocationA);
    const int32 releasedB = _release(_allocationB);
    return qvFailed(releasedA) ? releasedA : releasedB;
}

int32 EPAllocatorAgent::_release(int32& allocation)
{
    if (allocation == 0) return QvError::eNoError;
    const int32 code = _post(std::make_shared<AllocatorMessage>(AllocatorMessage::kRelease, allocation));
    // The id is cleared even when the post fails, so a later stop or renew never sends it again.
    allocation = 0;
    return code;
}

void EPAllocatorAgent::renew()
{
    if (_owner.expired()) {
        stop();
        return;
    }
    // Post results are ignored here; a slot at 0 has no allocation to renew.
    if (_allocationA != 0) _post(std::make_shared<AllocatorMessage>(AllocatorMessage::kRenew, _allocationA));
    if (_allocationB != 0) _post(std::make_shared<AllocatorMessage>(AllocatorMessage::kRenew, _allocationB));
}

int32 EPAllocatorAgent::forwardDemand(const stack::ShapingDirection& record)
{
    return _forward(record, _allocationA, &stack::IShapingAllocatee::grantBudget);
}

int32 EPAllocatorAgent::forwardPeerDemand(const stack::ShapingDirection& record)
{
    return _forward(record, _allocationB, &stack::IShapingAllocatee::setPeerValue2);
}

int32 EPAllocatorAgent::_forward(const stack::ShapingDirection& record, int32 allocation, OwnerSlot ungranted)
{
    const auto owner = _owner.lock();
    // With the owner gone, the demand is dropped and success is still returned.
    if (!owner) return QvError::eNoError;
    if (allocation == 0) {
        ((*owner).*ungranted)(slotValue(record.demand));
        return QvError::eNoError;
    }
    auto message = std::make_shared<AllocatorMessage>(AllocatorMessage::kDemand, allocation);
    message->demand = record;
    return _post(std::move(message));
}

int32 EPAllocatorAgent::report(int32 kind, uint64 first, uint64 second, uint64 third)
{
    auto message = std::make_shared<AllocatorMessage>(AllocatorMessage::kReport, 0);
    // An out-of-range kind such as 7 is sent as 0, the status kind.
    message->kind = kind >= 0 && kind <= 2 ? kind : 0;
    message->values = {first, second, third};
    return _post(std::move(message));
}

void EPAllocatorAgent::handleMessage(const std::shared_ptr<queues::IQueueMessage>& message)
{
    // The category check is what lets the static_cast below treat the message as an
    // AllocatorMessage.
    if (!message || message->type() != AllocatorMessage::kCategory) return;
    const auto& answer = static_cast<const AllocatorMessage&>(*message);
    const auto owner = _owner.lock();
    if (!owner) {
        // Nobody will use or release an allocation granted this late.
        if (answer.messageType == AllocatorMessage::kRegistered && answer.allocationId != 0) {
            _post(std::make_shared<AllocatorMessage>(AllocatorMessage::kRelease, answer.allocationId));
        }
        return;
    }
    switch (answer.messageType) {
    // An answer with an unknown cookie is ignored; allocation A's id also becomes the owner's
    // index.
    case AllocatorMessage::kRegistered:
        if (answer.cookie == kCookieA) {
            _allocationA = answer.allocationId;
            owner->setIndex(static_cast<uint32>(answer.allocationId));
        } else if (answer.cookie == kCookieB) {
            _allocationB = answer.allocationId;
        }
        break;
    case AllocatorMessage::kValue:
        // Id 0 means no allocation, and an unset slot is 0 too, so without this check such an
        // answer would reach grantBudget.
        if (answer.allocationId == 0) break;
        if (answer.allocationId == _allocationA) {
            owner->grantBudget(answer.value);
        } else if (answer.allocationId == _allocationB) {
            owner->setPeerValue2(answer.value);
        }
        break;
    case AllocatorMessage::kStatus:
        // Selectors other than 0 and 1 are ignored.
        if (answer.selector == 0) owner->storeInShaper(answer.value);
        if (answer.selector == 1) owner->setPeerValue3(answer.value);
        break;
    default:
        break;
    }
}

void EPAllocatorAgent::reportStatus(const stack::ShapingStatus& status)
{
    // Status goes out as a kind 0 report carrying bytes used, bytes left and queued bytes.
    report(0, static_cast<uint64>(status.bytesUsed), static_cast<uint64>(status.bytesLeft), status.queuedBytes);
}

int32 EPAllocatorAgent::changeDemand(const stack::ShapingDirection& rule, uint64 demand, int64& dueMilliseconds)
{
    // No wait is asked for: the demand is forwarded at once, named by the rule passed in rather
    // than the one stored by setRule.
    dueMilliseconds = 0;
    return forwardDemand(demandRecord(rule, demand));
}

int32 EPAllocatorAgent::applyDemand(const stack::ShapingDirection& rule, uint64 demand)
{
    return forwardDemand(demandRecord(rule, demand));
}

void EPAllocatorAgent::reportPeerDemand(const stack::ShapingDirection& rule, uint64 demand)
{
    forwardPeerDemand(demandRecord(rule, demand));
}

int32 EPAllocatorAgent::_post(std::shared_ptr<AllocatorMessage> message)
{
    // Posted to the allocator's queue 6; the answer comes back through the inbox.
    return comm::thread::service::postMessage(kAllocatorQueue, std::move(message));
}

} // namespace comm::io::bandwidth
