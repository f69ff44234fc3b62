#pragma once
// A notification net: it makes notifiables, each bound to a number of its own,
// and tells its targets and listeners whenever one of them is notified with a
// payload. Targets are plain pointers told (value, payload) and must be removed
// before they go; listeners are held weakly and told the payload, and those that
// have gone are dropped during the pass that finds them. A notifiable outlives
// its net safely: once the net is cleared or destroyed, its notify does nothing.
//
// Not synchronised: a net, its notifiables, targets and listeners belong to one
// logical thread (a session's).

#include <algorithm>
#include <memory>
#include <vector>

#include "comm/collect/ReplacedList.h"
#include "runtime/Shared/Code/QvTypes.h"

namespace comm::notify {

// Told a payload; what a net's listener and a net's notifiable are.
template <typename Payload>
class IPayloadNotifiable
{
public:
    virtual ~IPayloadNotifiable() = default;
    virtual void notify(const Payload& payload) = 0;
};

template <typename Payload>
class INotifyTarget
{
public:
    virtual ~INotifyTarget() = default;
    // value: the number the notified notifiable was made with.
    virtual void notify(int64 value, const Payload* payload) = 0;
};

template <typename Payload>
class NotifyNet
{
public:
    using Notifiable = IPayloadNotifiable<Payload>;
    using Target = INotifyTarget<Payload>;
    using Listener = std::weak_ptr<Notifiable>;
    using Listeners = std::vector<Listener>;

    NotifyNet() : _core(std::make_shared<Core>()) {}
    ~NotifyNet() { clear(); }
    NotifyNet(const NotifyNet&) = delete;
    NotifyNet& operator=(const NotifyNet&) = delete;

    // A notifiable bound to the next number (the first is 1), kept by the net
    // until it is removed or the net is cleared.
    std::shared_ptr<Notifiable> makeNotifiable()
    {
        auto made = std::make_shared<BoundNotifiable>(_core, ++_counter);
        _notifiables.push_back(made);
        return made;
    }
    // Disconnects one notifiable that this net made and drops it.
    void removeNotifiable(const std::shared_ptr<Notifiable>& notifiable)
    {
        auto found = std::find(_notifiables.begin(), _notifiables.end(), notifiable);
        if (found == _notifiables.end()) return;
        (*found)->disconnect();
        _notifiables.erase(found);
    }
    // A target already present is not added again.
    void addTarget(Target* target)
    {
        if (target == nullptr) return;
        const auto& targets = *_core->targets;
        if (std::find(targets.begin(), targets.end(), target) != targets.end()) return;
        collect::replaceEdited(_core->targets, [&](std::vector<Target*>& changed) { changed.push_back(target); });
    }
    void removeTarget(Target* target)
    {
        const auto& targets = *_core->targets;
        if (std::find(targets.begin(), targets.end(), target) == targets.end()) return;
        collect::replaceEdited(_core->targets, [&](std::vector<Target*>& changed) { std::erase(changed, target); });
    }
    void addListener(std::weak_ptr<Notifiable> listener)
    {
        collect::replaceEdited(_core->listeners, [&](Listeners& changed) { changed.push_back(std::move(listener)); });
    }
    // Every notifiable made so far is disconnected and dropped; targets and
    // listeners are forgotten.
    void clear()
    {
        for (const auto& notifiable : _notifiables) notifiable->disconnect();
        _notifiables.clear();
        _core->targets = collect::emptyReplacedList<Target*>();
        _core->listeners = collect::emptyReplacedList<Listener>();
    }

    size_t listenerCount() const { return _core->listeners->size(); }

private:
    struct Core
    {
        // Replaced whole, never changed in place: a pass holds the lists it
        // started with while a target or listener changes the net.
        collect::ReplacedList<Target*> targets = collect::emptyReplacedList<Target*>();
        collect::ReplacedList<Listener> listeners = collect::emptyReplacedList<Listener>();

        void tell(int64 value, const Payload& payload)
        {
            // Held, not copied: a target or listener may change the net while it is told.
            const auto toldTargets = targets;
            for (Target* target : *toldTargets) target->notify(value, &payload);
            const auto expired = [](const std::weak_ptr<Notifiable>& listener) { return listener.expired(); };
            if (std::any_of(listeners->begin(), listeners->end(), expired))
                collect::replaceEdited(listeners, [&](Listeners& kept) { std::erase_if(kept, expired); });
            const auto toldListeners = listeners;
            for (const auto& weak : *toldListeners) {
                if (auto listener = weak.lock()) listener->notify(payload);
            }
        }
    };

    class BoundNotifiable final : public Notifiable
    {
    public:
        BoundNotifiable(const std::shared_ptr<Core>& core, int64 value) : _core(core), _value(value) {}
        void notify(const Payload& payload) override
        {
            if (auto core = _core.lock()) core->tell(_value, payload);
        }
        void disconnect() { _core.reset(); }

    private:
        std::weak_ptr<Core> _core;
        const int64 _value;
    };

    std::shared_ptr<Core> _core;
    std::vector<std::shared_ptr<BoundNotifiable>> _notifiables;
    int64 _counter = 0;
};

} // namespace comm::notify
